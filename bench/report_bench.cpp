// quorvale-cli report against quorvale-cli previews over the same folder of
// 20 captures of 1920 x 1080, 16-bit, 300 frames each, with the files in the
// page cache (goal: the report takes at most 10 x the previews' time); then
// the report of one capture of 3000 frames against one of 300 frames of the
// same geometry (goal: about the same, since only 100 frames are read).
//
// Captures hold a planet in every frame the report samples; the frames it
// does not read are holes in sparse files, and four distinct captures are
// hard-linked under 20 names, so that the page cache holds them all.
// Both commands run in this process on one pool of QUORVALE_THREADS
// threads; each run is timed three times, interleaved, and the
// best is kept.
//
// Usage: report_bench [work folder]   (default: a fresh temporary folder)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "cli/Commands.h"
#include "platform/Workers.h"
#include "report/CaptureFindings.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::uint64_t kFrameBytes = std::uint64_t(kWidth) * kHeight * 2;

std::vector<std::string> PlanetFrames(int count) {
    return CaptureFrameBytes(kWidth, kHeight, count);
}

// A capture of `frames` frames whose sampled frames hold the planet.
void WriteCapture(const std::string& path, int frames, const std::vector<std::string>& planets, int seed) {
    const std::string header =
        testing::SerBytes({.width = kWidth, .height = kHeight, .depth = 16, .frameCount = frames});
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    bool ok = ::ftruncate(fd, off_t(178 + kFrameBytes * std::uint64_t(frames))) == 0 &&
              ::pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size());
    int n = seed;
    for (const std::int64_t frame : SampleFrames(frames)) {
        const std::string& planet = planets[std::size_t(n++) % planets.size()];
        ok = ok && ::pwrite(fd, planet.data(), planet.size(), off_t(178 + kFrameBytes * std::uint64_t(frame))) ==
                       ssize_t(planet.size());
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct BestTimes {
    double wall = 1e30, cpu = 1e30;
};

void Run(const std::vector<std::string>& args, Workers& workers, BestTimes& best) {
    std::ostringstream out, err;
    cli::Io io{out, err, false};
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    const int status = cli::RunCommandLine(args, io, workers);
    const double wall = Seconds(start), cpu = CpuSeconds() - cpu0;
    if (status != 0) throw std::runtime_error(args[0] + " failed: " + err.str());
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const WorkFolder work(argc, argv);
        const fs::path night = fs::path(work.Path()) / "night";
        const fs::path shortOne = fs::path(work.Path()) / "short", longOne = fs::path(work.Path()) / "long";
        for (const fs::path& dir : {night, shortOne, longOne}) fs::create_directories(dir);

        std::printf("Writing the captures...\n");
        const std::vector<std::string> planets = PlanetFrames(5);
        constexpr int kCaptures = 20, kDistinct = 4;
        for (int i = 0; i < kCaptures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "capture-%02d.ser", i);
            if (i < kDistinct) {
                WriteCapture((night / name).string(), 300, planets, i);
            } else {
                char source[32];
                std::snprintf(source, sizeof source, "capture-%02d.ser", i % kDistinct);
                fs::remove(night / name);
                fs::create_hard_link(night / source, night / name);
            }
        }
        WriteCapture((shortOne / "short.ser").string(), 300, planets, 0);
        WriteCapture((longOne / "long.ser").string(), 3000, planets, 0);

        Workers workers(Workers::ThreadsFromEnvironment());
        std::printf("%d captures of %d x %d, 16-bit, 300 frames (%.2f GB each); %d threads\n", kCaptures, kWidth,
                    kHeight, double(kFrameBytes * 300 + 178) / 1e9, workers.Threads());
        BestTimes previews, page, json;
        const std::string dir = night.string();
        for (int round = 0; round < 3; ++round) {
            Run({"previews", dir}, workers, previews);
            Run({"report", dir}, workers, page);
            Run({"report", "--json", dir}, workers, json);
        }
        std::printf("  previews        %6.2f s wall, %6.2f s processor\n", previews.wall, previews.cpu);
        std::printf("  report          %6.2f s wall, %6.2f s processor: %.1f x the previews (goal <= 10 x)\n",
                    page.wall, page.cpu, page.wall / previews.wall);
        std::printf("  report --json   %6.2f s wall, %6.2f s processor: %.1f x the previews\n", json.wall, json.cpu,
                    json.wall / previews.wall);

        BestTimes shortReport, longReport;
        for (int round = 0; round < 3; ++round) {
            Run({"report", shortOne.string()}, workers, shortReport);
            Run({"report", longOne.string()}, workers, longReport);
        }
        std::printf("One capture of 300 frames (%.2f GB): %.3f s; of 3000 frames (%.2f GB): %.3f s: %.2f x\n",
                    double(kFrameBytes * 300) / 1e9, shortReport.wall, double(kFrameBytes * 3000) / 1e9,
                    longReport.wall, longReport.wall / shortReport.wall);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("Peak memory of this process: %.0f MB\n", double(usage.ru_maxrss) / 1024);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "report_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
