// SER preview conversion against libjpeg-turbo's cjpeg on the same pixels.
//
// Three folders of SER captures with many frames each (the frames after the
// first are left as holes in sparse files, so the folders cost little disk):
//   640 x 480 8-bit, 1920 x 1080 16-bit, 4096 x 3000 16-bit.
// Per preview we time what the run does for one file: read header and frame
// 1, smooth when "Denoise JPGs" is on, name and write the JPEG. cjpeg gets the
// same pixels (after smoothing, when on) as a PPM and is timed as
//   cjpeg -quality 80 -dct float -outfile <jpg> <ppm>
// Printed per folder, with and without smoothing: median milliseconds per
// preview for both, as processor time (the machine may be shared) and as
// elapsed time, our time as a ratio of cjpeg's (goal: at most 1.1),
// whether the two JPEG files are byte for byte the same, the bytes read per
// preview against the file size, and the memory a preview holds.
//
// Usage: ser_bench [work folder]   (default: a fresh folder under the
// system's temporary folder, removed at the end)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "platform/FileSystem.h"
#include "platform/JpegEncoder.h"
#include "ser/ConversionRun.h"
#include "ser/PreviewNaming.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

const Dataset kDatasets[] = {
    {"640x480 8-bit", 640, 480, 8, 2000, 8},
    {"1920x1080 16-bit", 1920, 1080, 16, 200, 6},
    {"4096x3000 16-bit", 4096, 3000, 16, 40, 4},
};

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Streamed a row at a time, so the cjpeg side holds no more than one bitmap.
void WritePpm(const std::string& path, const TBitmap32& b) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    std::vector<char> row(std::size_t(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        const TColor32* p = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            row[std::size_t(x) * 3] = char(RedComponent(p[x]));
            row[std::size_t(x) * 3 + 1] = char(GreenComponent(p[x]));
            row[std::size_t(x) * 3 + 2] = char(BlueComponent(p[x]));
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

struct Timing {
    double wall;
    double cpu;
};

// One cjpeg process, start to exit; nullopt when it fails.
std::optional<Timing> TimeCjpeg(const std::string& ppm, const std::string& jpg) {
    std::vector<std::string> args = {"cjpeg", "-quality", "80", "-dct", "float", "-outfile", jpg, ppm};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const double wall = Millis(start);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return Timing{wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

struct PreviewResult {
    std::string capture;
    std::string preview;
};

// Times every file of a run: from the moment the run takes it up to its
// progress step, which comes once its preview is written.
class BenchHooks final : public ConversionHooks {
public:
    explicit BenchHooks(bool denoise) : denoise_(denoise) {}

    std::vector<double> wall, cpu;
    long long bytesRead = -1;
    std::vector<PreviewResult> previews;  // the first two of the latest run

    void Log(const std::string& line) override {
        const std::string prefix = "Processing SER file: ";
        if (line.rfind(prefix, 0) == 0) current_ = line.substr(prefix.size());
    }
    bool Denoise() override { return denoise_; }
    void ProgressRange(int maximum) override { count_ = maximum; }
    void FileStarted(std::string_view) override {
        readBefore_ = BytesReadSoFar();
        start_ = Clock::now();
        cpuStart_ = CpuMillis();
    }
    void ProgressPosition(int position) override {
        if (position == 0) return;  // the run's end
        wall.push_back(Millis(start_));
        cpu.push_back(CpuMillis() - cpuStart_);
        const auto readAfter = BytesReadSoFar();
        if (bytesRead < 0 && readBefore_ && readAfter) bytesRead = *readAfter - *readBefore_;
        if (previews.size() < 2) previews.push_back({current_, PreviewOf(current_, position)});
    }
    void SetActive(bool) override {}
    bool Pump() override { return true; }
    void ShowCompletion(const std::string&) override {}
    void SaveMemo(const std::string&) override {}

private:
    // The preview the run names for the capture numbered `counter`.
    std::string PreviewOf(const std::string& capture, int counter) const {
        struct stat st {};
        ::stat(capture.c_str(), &st);
        const std::string name = PreviewFileName(FileTimestamp(st.st_mtime), FormatCounter(counter, PadWidth(count_)));
        return (fs::path(capture).parent_path() / name).string();
    }

    bool denoise_;
    int count_ = 0;
    std::string current_;
    Clock::time_point start_;
    double cpuStart_ = 0;
    std::optional<long long> readBefore_;
};

}  // namespace

int main(int argc, char** argv) {
    const WorkFolder work(argc, argv);
    const std::string& root = work.Path();
    Workers workers(Workers::ThreadsFromEnvironment());
    std::printf(
        "SER preview conversion vs cjpeg -quality 80 -dct float (median ms per preview;\n"
        "cpu = processor time incl. kernel, the ratio that counts; wall = elapsed)\n");
    std::printf("%-18s %-7s %9s %9s %6s %9s %9s %6s %5s\n", "folder", "denoise", "ours cpu", "cjpeg cpu", "ratio",
                "ours wall", "cjpeg wall", "ratio", "same");

    bool allIdentical = true;
    double worstRatio = 0;
    for (const Dataset& d : kDatasets) {
        const std::string dir = root + "/" + d.name;
        fs::create_directories(dir);
        for (int i = 0; i < d.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "capture-%02d.ser", i);
            if (!WriteCapture(JoinPath(dir, name), d, i)) {
                std::fprintf(stderr, "cannot write the captures in %s\n", dir.c_str());
                return 1;
            }
        }
        const auto fileSize = fs::file_size(JoinPath(dir, "capture-00.ser"));

        for (const bool denoise : {false, true}) {
            // Three runs over the folder by the conversion engine; the hooks
            // time each file from its start to its progress step.
            SerGeometryMemory memory;
            const LogFn quiet = [](const std::string&) {};
            BenchHooks hooks(denoise);
            std::vector<PreviewResult> previews;
            for (int pass = 0; pass < 3; ++pass) {
                hooks.previews.clear();
                RunConversion(dir, memory, hooks, SystemFileOps(), workers);
                if (pass == 0) previews = hooks.previews;
            }
            const std::vector<double>& ours = hooks.wall;
            const std::vector<double>& oursCpu = hooks.cpu;
            const long long bytesRead = hooks.bytesRead;

            // cjpeg on the first two previews' pixels, three times each.
            std::vector<double> theirs, theirsCpu;
            bool identical = true;
            for (std::size_t i = 0; i < previews.size(); ++i) {
                const std::string ppm = root + "/frame.ppm", jpg = root + "/cjpeg.jpg";
                {
                    SerGeometryMemory scratch;
                    TBitmap32 pixels;
                    LoadSerFirstFrame(previews[i].capture, pixels, scratch, quiet);
                    if (denoise) SmoothBitmap(pixels);
                    WritePpm(ppm, pixels);
                }
                for (int run = 0; run < 3; ++run) {
                    const auto t = TimeCjpeg(ppm, jpg);
                    if (!t) {
                        std::fprintf(stderr, "cjpeg failed or is missing (libjpeg-turbo-progs)\n");
                        return 1;
                    }
                    theirs.push_back(t->wall);
                    theirsCpu.push_back(t->cpu);
                }
                identical = identical && ReadWholeFile(jpg) == ReadWholeFile(previews[i].preview);
                fs::remove(ppm);
                fs::remove(jpg);
            }
            const double ratio = Median(oursCpu) / Median(theirsCpu);
            worstRatio = std::max(worstRatio, ratio);
            allIdentical = allIdentical && identical;
            std::printf("%-18s %-7s %9.2f %9.2f %6.2f %9.2f %9.2f %6.2f %5s\n", d.name, denoise ? "on" : "off",
                        Median(oursCpu), Median(theirsCpu), ratio, Median(ours), Median(theirs),
                        Median(ours) / Median(theirs), identical ? "yes" : "NO");
            if (!denoise)
                std::printf("%-18s read per preview: %lld of %ju file bytes; bitmap %zu bytes\n", "", bytesRead,
                            std::uintmax_t(fileSize), std::size_t(d.width) * std::size_t(d.height) * 4);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::printf("Worst cpu ratio %.2f (goal <= 1.10); JPEG bytes identical to cjpeg's: %s\n", worstRatio,
                allIdentical ? "yes" : "no");
    std::printf(
        "Memory: a preview holds one bitmap (4 bytes per pixel), into whose memory frame 1 is read\n"
        "directly, plus its JPEG bytes; no other frame is read. Peak resident size of this\n"
        "bench (the cjpeg side holds one such bitmap too): %ld KiB\n",
        PeakRssKiB());
    return 0;
}
