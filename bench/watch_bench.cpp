// quorvale-cli watch --colour --report as a capture program sees it.
//
// Latency (goal: within 2 s): a stand-in writes captures of 4 GB into the
// watched folder the way capture programs do (the header with a frame count
// of 0, 1000 frames of 1920 x 1080 RGGB 16-bit appended one by one, then the
// count and the trailer, and the close); timed from the close to the
// capture's line on the watch's standard output, its preview, and the
// report page holding its card. The watch runs on two cores (taskset, when
// there is one) with QUORVALE_THREADS=2, the default pool of a 2-core
// machine.
//
// Memory: the watch's peak resident memory over 100 and over 1000 small
// captures moved in fifty at a time, the page kept.
//
// Usage: watch_bench QUORVALE-CLI [work folder]   (default: a fresh temporary folder)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/CommandLineRunner.h"
#include "../tests/support/SerCaptureBuilder.h"
#include "BenchSupport.h"
#include "platform/FileSystem.h"
#include "platform/FolderNotices.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 1000, kCaptures = 3;
// The cast comes first so that the product is worked out in std::size_t. One frame is 1920 * 1080
// * 2 = 4,147,200 bytes, so 1000 of them make about 4.15 GB.
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 2;

std::vector<std::string> PlanetFrames(int count) {
    return CaptureFrameBytes(kWidth, kHeight, count);
}

// A negative `at` appends at the descriptor's position; any other value writes there with pwrite,
// which leaves that position alone. A short write counts as a failure and is not resumed.
void Put(int fd, const std::string& bytes, off_t at = -1) {
    const ssize_t n = at < 0 ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n != ssize_t(bytes.size())) throw std::runtime_error("cannot write the capture");
}

// Writes a capture as a capture program does and returns when it closed it.
Clock::time_point WriteCapture(const std::string& path, const std::vector<std::string>& planets, int number) {
    // Each number starts 60 seconds after the one before, so the captures of one run carry
    // different start times.
    const std::int64_t start = testing::kSerTicksAtUnixEpoch + 1'710'018'336LL * testing::kSerTicksPerSecond +
                               std::int64_t(number) * 60 * testing::kSerTicksPerSecond;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    Put(fd, testing::SerBytes({.width = kWidth,
                               .height = kHeight,
                               .depth = 16,
                               .colorId = 8,
                               .frameCount = 0,
                               .instrument = "ZWO ASI462MC",
                               .startUtc = start}));
    // The few prepared frames are used in turn (with four, frame 5 is planets[1]), so gigabytes
    // are written without being held in memory.
    for (int f = 0; f < kFrames; ++f) Put(fd, planets[std::size_t(f) % planets.size()]);
    std::string count(4, '\0');
    testing::PutInt32(count, 0, kFrames);
    // Overwrites the zero count in the header. The file position stays behind the last frame,
    // which is where the trailer must go next.
    Put(fd, count, 38);
    std::vector<std::int64_t> stamps;
    // Stamps lie 10 ms apart: the last frame, 999, is 9.99 s after the start.
    for (int f = 0; f < kFrames; ++f) stamps.push_back(start + std::int64_t(f) * testing::kSerTicksPerSecond / 100);
    Put(fd, testing::TrailerBytes(stamps));
    if (::close(fd) != 0) throw std::runtime_error("cannot close " + path);
    // Taken only after the close has succeeded, so the time spent writing is no part of the
    // latency.
    return Clock::now();
}

// Tries the pinning on a harmless command first. When that fails, the empty prefix leaves the
// watch unpinned and the printed note says so.
std::vector<std::string> Launcher() {
    if (std::system("taskset -c 0,1 true >/dev/null 2>&1") == 0) return {"taskset", "-c", "0,1"};
    std::printf("(no taskset here: the watch runs on every core, with 2 threads)\n");
    return {};
}

// Counts matches that do not overlap. `what` must not be empty, or the search would never move on.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

bool HasPreview(const std::string& dir, int number) {
    // The "-N°" belongs to the suffix so that capture 3 is not taken for capture 13, whose name
    // also ends in "3.jpg".
    const std::string suffix = "-N\u00B0" + std::to_string(number) + ".jpg";
    for (const std::string& name : ListFolder(dir))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

void Latency(const std::string& cli, const std::string& work) {
    const std::string dir = JoinPath(work, "night");
    fs::create_directories(dir);
    const std::string page = JoinPath(dir, "Quorvale-report.html");
    const std::vector<std::string> planets = PlanetFrames(4);
    // Set up before the watch starts, so that it is already listening when the first page is put
    // in place.
    FolderNotices pageNotices(dir, [](std::string_view name) { return name == "Quorvale-report.html"; });

    std::vector<double> line, preview, card;
    int written = 0;
    Clock::time_point closed;
    testing::ProcessOptions options;
    options.Environment = {"QUORVALE_THREADS=2"};
    options.Launcher = Launcher();
    // Steps through the run as output arrives. Once the watch says it is watching, the first pass
    // has nothing to measure and writes capture 1. Each later pass waits until there are as many
    // lines as captures written, measures the latest one, then writes the next or, after the last,
    // ends the watch.
    options.OnOutput = [&](pid_t pid, const testing::CommandResult& soFar) {
        if (soFar.err.find("watching") == std::string::npos) return;
        const std::size_t lines = Count(soFar.out, "\n");
        if (lines < std::size_t(written)) return;
        if (written > 0) {
            line.push_back(Seconds(closed));
            // Looked for once, at the moment the line is seen, and not waited for; -1 marks a
            // preview that was not there yet.
            preview.push_back(HasPreview(dir, written) ? line.back() : -1);
            // The page follows once nothing more is ready: its rename is told.
            while (Count(ReadWholeFile(page), "<article class=\"card\"") < std::size_t(written) && Seconds(closed) < 60)
                pageNotices.Wait(std::chrono::milliseconds(100));
            // The wait above gives up after 60 s, so a value that large can mean the card never
            // appeared.
            card.push_back(Seconds(closed));
            std::printf("  capture %d: line %.3f s, preview %s, page %.3f s after the close\n", written, line.back(),
                        preview.back() >= 0 ? "there with the line" : "MISSING", card.back());
            std::fflush(stdout);
        }
        if (written == kCaptures) {
            ::kill(pid, SIGTERM);
            return;
        }
        // Raised before the write, so the file's name, its start time and the number of lines
        // awaited all agree.
        ++written;
        closed = WriteCapture(JoinPath(dir, "Jupiter_" + std::to_string(written) + ".ser"), planets, written);
    };
    std::printf("watch --colour --report: %d captures of %.2f GB (%d frames of %d x %d RGGB 16-bit)\n", kCaptures,
                double(kFrameBytes) * kFrames / 1e9, kFrames, kWidth, kHeight);
    const testing::CommandResult run = testing::RunProcess(cli, {"watch", "--colour", "--report", dir}, options);
    // 143 is 128 + 15, the number of SIGTERM, which the callback sends after the last capture.
    if (run.status != 143) std::printf("  the watch ended with %d: %s\n", run.status, run.err.c_str());
    // Searching from the second last character skips the final newline: in "a\nb\n" it finds index
    // 1 and prints "b\n". With a single line nothing is found, and npos + 1 is 0, the whole text.
    std::printf("  its last line: %s", run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1).c_str());
    std::printf("  worst: line %.3f s, page %.3f s (goal: 2 s)\n", *std::max_element(line.begin(), line.end()),
                *std::max_element(card.begin(), card.end()));
    fs::remove_all(dir);
}

std::uint64_t PeakOver(const std::string& cli, const std::string& work, int captures) {
    const std::string dir = JoinPath(work, "small"), elsewhere = JoinPath(work, "incoming");
    fs::create_directories(dir);
    fs::create_directories(elsewhere);
    testing::SerCaptureBuilder planet;
    planet.Width = 64;
    planet.Height = 48;
    planet.Frames.assign(2, std::vector<std::uint16_t>(64 * 48, 40));
    // A bright run of 100 samples on the dark background, from row 18 to row 20 of the 64-wide
    // frame, the same in both frames.
    for (std::size_t i = 1200; i < 1300; ++i) planet.Frames[0][i] = planet.Frames[1][i] = 200;
    const auto name = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "c%04d.ser", i);
        return std::string(text);
    };
    // All captures are finished in a sibling folder before the watch starts, so each later rename
    // brings in a whole file and building them does not count in the time.
    for (int i = 0; i < captures; ++i) planet.Write(JoinPath(elsewhere, name(i)));
    int moved = 0;
    testing::ProcessOptions options;
    options.Environment = {"QUORVALE_THREADS=2"};
    options.OnOutput = [&](pid_t pid, const testing::CommandResult& soFar) {
        if (soFar.err.find("watching") == std::string::npos) return;
        const std::size_t lines = Count(soFar.out, "\n");
        // Holds the next batch back until every capture moved so far has its line. This stands
        // before the end check, so the last batch is also reported before the signal is sent.
        if (lines < std::size_t(moved)) return;
        if (moved == captures) {
            ::kill(pid, SIGTERM);
            return;
        }
        for (const int end = std::min(captures, moved + 50); moved < end; ++moved)
            fs::rename(JoinPath(elsewhere, name(moved)), JoinPath(dir, name(moved)));
    };
    const auto start = Clock::now();
    const testing::CommandResult run = testing::RunProcess(cli, {"watch", "--report", dir}, options);
    std::printf("  %4d captures: peak %6.1f MiB, %.1f s\n", captures, double(run.peak) / 1048576.0, Seconds(start));
    // Both folders go, so that the next call starts with no captures left from this one.
    fs::remove_all(dir);
    fs::remove_all(elsewhere);
    return run.peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: watch_bench QUORVALE-CLI [work folder]\n");
        return 2;
    }
    const std::string cli = argv[1];
    // Shifted by one, so the optional work folder sits where WorkFolder finds it in a program
    // without the CLI argument.
    const WorkFolder work(argc - 1, argv + 1);
    Latency(cli, work.Path());
    std::printf("watch --report, peak memory over small captures:\n");
    const std::uint64_t hundred = PeakOver(cli, work.Path(), 100);
    const std::uint64_t thousand = PeakOver(cli, work.Path(), 1000);
    // Subtracted as doubles, because a smaller second peak would wrap around in unsigned
    // arithmetic. The 900 below is the 1000 - 100 extra captures: growth of 900 KiB would print as
    // 1024 bytes a capture.
    const double grown = double(thousand) - double(hundred);
    std::printf("  1000 against 100: %+.0f KiB, %.0f bytes a capture\n", grown / 1024.0, grown / 900.0);
    return 0;
}
