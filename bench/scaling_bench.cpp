// How the cost of a job grows with its size.
//
//   GIF export: peak memory of one export of 50, 100, 200 and 500 frames of
//   1920 x 1080 (JPEG sources, as a folder of previews gives them), each in
//   a process of its own, so that its peak is its own. Goal: flat in the
//   frame count, at most 300 MB for 500 frames.
//   Previews: time per file of a conversion run over a folder of 500, 1,000
//   and 5,000 small captures (the folder holds their previews too, so the
//   folder grows as the run goes). Goal: 5,000 cost per file what 500 do,
//   within 15 %.
//
// Memory is the peak resident set (MB of 10^6 bytes) the kernel reports for
// the child. Times are the best of three runs, since the machine may be
// busy: elapsed time, and processor time of all threads (which leaves out the
// waits for the disk, where the flushes of every file dominate).
//
// Usage: scaling_bench [work folder [gif | previews]]   (default: a fresh
// folder under the system's temporary folder, removed at the end; both parts)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "BenchSupport.h"
#include "gif/GifExport.h"
#include "index/ImageIndex.h"
#include "platform/JpegEncoder.h"
#include "ser/ConversionRun.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kGifFrameCounts[] = {50, 100, 200, 500};
constexpr int kDistinctFrames = 20;  // the sources repeat after these
constexpr int kCaptureCounts[] = {500, 1000, 5000};

std::string FrameName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.jpg", i);
    return name;
}

// The child: one export of the first `frames` sources of `folder`.
int ExportChild(const std::string& folder, int frames) {
    EntryListExport hooks({}, folder);
    for (int i = 0; i < frames; ++i) hooks.Entries.push_back({kWidth, kHeight, JoinPath(folder, FrameName(i))});
    Workers workers(Workers::ThreadsFromEnvironment());
    const auto written = ExportGif({}, hooks, SystemFileOps(), workers);
    if (!written) return 1;
    fs::remove(*written);
    return 0;
}

// Peak resident memory of the child in MB, or nothing when it failed.
std::optional<double> ChildPeakMb(const std::string& folder, int frames) {
    const std::string self = fs::read_symlink("/proc/self/exe").string(), count = std::to_string(frames);
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--gif-child"),
                               const_cast<char*>(folder.c_str()), const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return double(usage.ru_maxrss) * 1024.0 / 1e6;
}

void GifMemory(const fs::path& root) {
    const fs::path dir = root / "gif";
    fs::create_directories(dir);
    const int most = *std::max_element(std::begin(kGifFrameCounts), std::end(kGifFrameCounts));
    for (int i = 0; i < most; ++i) {
        if (i < kDistinctFrames)
            WriteJpegFile(PhotoLikeFrame(kWidth, kHeight, i), (dir / FrameName(i)).string());
        else
            fs::copy_file(dir / FrameName(i % kDistinctFrames), dir / FrameName(i));
    }
    std::cout << "GIF export of " << kWidth << " x " << kHeight << " frames, peak memory of the process:\n";
    for (const int frames : kGifFrameCounts) {
        const auto mb = ChildPeakMb(dir.string(), frames);
        std::printf("  %4d frames  %s\n", frames, mb ? (std::to_string(int(*mb + 0.5)) + " MB").c_str() : "failed");
        std::fflush(stdout);
    }
}

// Processor time of the whole process, every thread, kernel time included.
double ProcessCpuMillis() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A run that only counts: no log kept, no Memo.txt.
class QuietRun final : public LoggedConversion {
public:
    void Log(const std::string&) override {}
};

void PreviewsPerFile(const fs::path& root) {
    std::cout << "Previews of small captures (64 x 48, 8-bit), time per file:\n";
    const Dataset capture{"small", 64, 48, 8, 1, 1};
    Workers workers(Workers::ThreadsFromEnvironment());
    for (const int count : kCaptureCounts) {
        const fs::path dir = root / ("previews-" + std::to_string(count));
        fs::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "capture-%05d.ser", i);
            WriteCapture((dir / name).string(), capture, i % 7);
        }
        double bestWall = 1e300, bestCpu = 1e300;
        for (int round = 0; round < 3; ++round) {
            SerGeometryMemory geometry;
            QuietRun hooks;
            const auto start = Clock::now();
            const double cpuStart = ProcessCpuMillis();
            RunConversion(dir.string(), geometry, hooks, SystemFileOps(), workers);
            bestWall = std::min(bestWall, Millis(start) / count);
            bestCpu = std::min(bestCpu, (ProcessCpuMillis() - cpuStart) / count);
        }
        std::printf("  %5d captures  %.2f ms per file elapsed, %.3f ms processor time\n", count, bestWall, bestCpu);
        std::fflush(stdout);
        fs::remove_all(dir);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--gif-child") return ExportChild(argv[2], std::atoi(argv[3]));
    try {
        const WorkFolder work(argc, argv);
        const std::string only = argc > 2 ? argv[2] : "";
        if (only.empty() || only == "gif") GifMemory(work.Path());
        if (only.empty() || only == "previews") PreviewsPerFile(work.Path());
    } catch (const std::exception& error) {
        std::cerr << "scaling_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
