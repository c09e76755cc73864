// quorvale-cli best against cat over one 1920 x 1080 16-bit capture of 500
// frames (2.07 GB) in the page cache: goals at most 1.5 x cat's time on a
// pool of two threads (a two-core machine's default), at most 3 x on one.
// Then the peak memory of best over a capture of 50 frames and one of 500
// (goal: the same within a few frames' size, 4.1 MB each), the sizes before
// and after, and the rank correlation of the scores with the seeing each
// frame was made through (Spearman, over the frames not rejected).
//
// The captures hold a planet of 300 pixels through seeing from 0.4 to 3.4
// pixels (a Gaussian blur of known sigma per frame, in a scrambled order),
// wandering by 60 pixels, on a sky of sensor noise; one frame in 25 is torn
// and one in 50 has the planet half outside the field. Both programs run
// as processes; each is timed five times, interleaved, and the best kept.
// The new files go to the work folder, whose disk's flush is part of the
// time.
//
// Usage: best_bench [work folder]   (default: a fresh temporary folder)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../tests/support/PlanetScene.h"
#include "../tests/support/RankCorrelation.h"
#include "BenchSupport.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;
using quorvale::testing::RankCorrelation;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTile = 440;
constexpr double kRadius = 150;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 2;

struct Planned {
    double sigma;
    int x, y;  // the tile's top-left
    bool torn, halfOut;
};

std::vector<Planned> Plan(int frames) {
    std::vector<Planned> plan;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> wander(-60, 60);
    for (int n = 0; n < frames; ++n) {
        Planned p;
        p.sigma = 0.4 + 3.0 * double((n * 37) % frames) / double(frames - 1);
        p.x = (kWidth - kTile) / 2 + wander(random);
        p.y = (kHeight - kTile) / 2 + wander(random);
        p.torn = n % 25 == 7;
        p.halfOut = n % 50 == 19;
        if (p.halfOut) p.x = kWidth - kTile / 2;
        plan.push_back(p);
    }
    return plan;
}

// The capture, frame by frame: the sky's noise (one field, read from a
// place of its own for each frame), the planet's tile over it.
void WriteNight(const std::string& path, const std::vector<Planned>& plan) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    std::string header = testing::SerBytes(
        {.width = kWidth, .height = kHeight, .depth = 16, .frameCount = int(plan.size()), .instrument = "bench"});
    bool ok = ::write(fd, header.data(), header.size()) == ssize_t(header.size());
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 2 * 257);
    constexpr int kFieldWidth = kWidth + 128;
    std::vector<std::int16_t> field(std::size_t(kFieldWidth) * kHeight);
    for (auto& v : field) v = std::int16_t(std::lround(noise(random)));
    std::vector<std::uint16_t> frame(std::size_t(kWidth) * kHeight);
    for (std::size_t n = 0; n < plan.size(); ++n) {
        const Planned& p = plan[n];
        testing::PlanetScene scene;
        scene.Width = scene.Height = kTile;
        scene.CentreX = scene.CentreY = kTile / 2.0 - 0.5;
        scene.Radius = kRadius;
        scene.BlurSigma = p.sigma;
        const std::vector<double> tile = testing::RenderScene(scene);
        const int shift = int(n * 13 % 128);
        for (int y = 0; y < kHeight; ++y) {
            const std::int16_t* sky = field.data() + std::size_t(y) * kFieldWidth + std::size_t(shift);
            std::uint16_t* row = frame.data() + std::size_t(y) * kWidth;
            const int ty = y - p.y;
            for (int x = 0; x < kWidth; ++x) {
                const int tx = x - p.x;
                const double level = tx >= 0 && tx < kTile && ty >= 0 && ty < kTile
                                         ? tile[std::size_t(ty) * kTile + std::size_t(tx)]
                                         : scene.Sky;
                row[x] = std::uint16_t(std::clamp(level * 257 + sky[x], 0.0, 65535.0));
            }
        }
        if (p.torn) {  // the lower half of the planet 16 pixels to the right
            for (int y = p.y + kTile / 2; y < kHeight; ++y) {
                std::uint16_t* row = frame.data() + std::size_t(y) * kWidth;
                std::memmove(row + 16, row, (kWidth - 16) * 2);
            }
        }
        ok = ok && ::write(fd, frame.data(), kFrameBytes) == ssize_t(kFrameBytes);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

struct Run {
    double seconds = 0;
    double peakMb = 0;
    int status = -1;
    std::string out;
};

// `argv` as a process, with `threads` in QUORVALE_THREADS (none: unset);
// its standard output read when `capture` and discarded otherwise.
Run Spawn(const std::vector<std::string>& args, int threads, bool capture = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QUORVALE_THREADS=", 0) != 0) env.emplace_back(*e);
    if (threads > 0) env.push_back("QUORVALE_THREADS=" + std::to_string(threads));
    std::vector<char*> argv, envp;
    std::vector<std::string> words = args;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = fs::temp_directory_path() / "best-bench-out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, capture ? outPath.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run run;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        run.seconds = Seconds(start);
        run.peakMb = double(usage.ru_maxrss) / 1024;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (capture) run.out = ReadWholeFile(outPath);
    fs::remove(outPath);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const WorkFolder work(argc, argv);
        const std::string cli = QUORVALE_CLI_PATH;
        const fs::path longOne = fs::path(work.Path()) / "long", shortOne = fs::path(work.Path()) / "short";
        for (const fs::path& dir : {longOne, shortOne}) fs::create_directories(dir);
        const std::string capture = (longOne / "Jupiter.ser").string();
        std::printf("Writing the captures...\n");
        const std::vector<Planned> plan = Plan(500);
        WriteNight(capture, plan);
        WriteNight((shortOne / "Jupiter.ser").string(), Plan(50));
        const double size = double(fs::file_size(capture));

        const auto best = [&](const fs::path& folder, int threads, std::vector<std::string> extra = {}) {
            std::vector<std::string> args = {cli, "best"};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back((folder / "Jupiter.ser").string());
            const Run run = Spawn(args, threads, !extra.empty());
            if (run.status != 0) throw std::runtime_error("best failed with status " + std::to_string(run.status));
            return run;
        };
        const auto clean = [&](const fs::path& folder) { fs::remove_all(folder / "best"); };
        (void)Spawn({"cat", capture}, 0);  // into the page cache
        Run cat, two, one;
        cat.seconds = two.seconds = one.seconds = 1e30;
        for (int round = 0; round < 5; ++round) {
            const Run c = Spawn({"cat", capture}, 0);
            if (c.seconds < cat.seconds) cat = c;
            const Run t = best(longOne, 2);
            if (t.seconds < two.seconds) two = t;
            clean(longOne);
            const Run o = best(longOne, 1);
            if (o.seconds < one.seconds) one = o;
            clean(longOne);
        }
        std::printf("1920 x 1080, 16-bit, 500 frames (%.2f GB), in the page cache\n", size / 1e9);
        std::printf("  cat               %6.3f s\n", cat.seconds);
        std::printf("  best, 2 threads   %6.3f s: %.2f x cat (goal <= 1.5 x)\n", two.seconds,
                    two.seconds / cat.seconds);
        std::printf("  best, 1 thread    %6.3f s: %.2f x cat (goal <= 3 x)\n", one.seconds, one.seconds / cat.seconds);

        const Run shortPeak = best(shortOne, 2), longPeak = best(longOne, 2);
        clean(shortOne);
        std::printf("Peak memory, 2 threads: %.1f MB for 50 frames, %.1f MB for 500: %+.1f MB (a frame is %.1f MB)\n",
                    shortPeak.peakMb, longPeak.peakMb, longPeak.peakMb - shortPeak.peakMb, double(kFrameBytes) / 1e6);
        clean(longOne);

        const Run json = best(longOne, 0, {"--json"});
        const auto list = nlohmann::json::parse(json.out);
        const auto& result = list.at(0);
        std::vector<double> scores, sharpness;
        int torn = 0, edge = 0;
        for (const auto& frame : result.at("frames")) {
            const std::string reason = frame.at("reason").is_null() ? "" : frame.at("reason").get<std::string>();
            const Planned& p = plan[frame.at("frame").get<std::size_t>() - 1];
            torn += reason == "torn" && p.torn;
            edge += reason == "edge" && p.halfOut;
            if (reason.empty() || reason == "rank") {
                scores.push_back(frame.at("score").get<double>());
                sharpness.push_back(-p.sigma);
            }
        }
        std::printf("Kept %d of 500 frames, window %d x %d: %.2f GB -> %.1f MB (%.1f %%)\n",
                    result.at("frames_kept").get<int>(), result.at("width").get<int>(), result.at("height").get<int>(),
                    size / 1e9, result.at("bytes_out").get<double>() / 1e6,
                    100 * result.at("bytes_out").get<double>() / size);
        std::printf(
            "Rejected %d of 20 torn frames, %d of 10 half outside; rank correlation with the seeing %.4f "
            "over %zu frames (goal >= 0.9)\n",
            torn, edge, RankCorrelation(scores, sharpness), scores.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "best_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
