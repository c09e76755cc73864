// SER preview conversion against libjpeg-turbo's cjpeg on the same frames.
//
// Three folders of captures (the frames after the first are holes in sparse
// files, so the folders cost little disk):
//   640 x 480 8-bit, 1920 x 1080 16-bit, 4096 x 3000 16-bit.
// Each folder is converted by the conversion engine, plain and with
// "Denoise JPGs", on one thread and on the default pool (QUORVALE_THREADS or
// the number of cores), as a window or quorvale-cli run does it: read,
// smooth, encode, write durably. cjpeg gets each capture's gray frame as a
// PPM, one process per file, as
//   cjpeg -quality 80 -dct float -sample 2x2,1x1,1x1 -outfile <jpg> <ppm>
// which writes the same bytes as a plain preview. The runs are interleaved
// with the cjpeg runs, several rounds, and the fastest round of each counts:
// other work on the machine only ever adds time.
//
// Printed per folder and mode: milliseconds per file (elapsed) for ours and
// cjpeg's, the ratio, our processor time per file (all threads), and
// whether the files are byte for byte what cjpeg writes (for denoised
// previews, cjpeg of the frame smoothed by the bitmap filter).
// Goals: 4K plain at most 0.8 x cjpeg and 4K denoised at most 1.0 x, on
// one thread.
//
// Usage: ser_bench [work folder] [rounds]   (default: a fresh folder under
// the system's temporary folder, removed at the end; 5 rounds)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "../tests/support/SerReference.h"
#include "BenchSupport.h"
#include "platform/FileSystem.h"
#include "platform/Workers.h"
#include "ser/ConversionRun.h"
#include "ser/PreviewNaming.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;
using quorvale::testing::LoadSerFirstFrame;

namespace {

const Dataset kDatasets[] = {
    {"640x480 8-bit", 640, 480, 8, 2000, 10},
    {"1920x1080 16-bit", 1920, 1080, 16, 200, 10},
    {"4096x3000 16-bit", 4096, 3000, 16, 40, 10},
};

// Processor time of the whole process, every thread, kernel time included.
double ProcessCpuMillis() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void WritePpm(const std::string& path, const TBitmap32& b) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    std::vector<char> row(std::size_t(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        const TColor32* p = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) std::fill_n(row.begin() + 3 * x, 3, char(BlueComponent(p[x])));
        out.write(row.data(), std::streamsize(row.size()));
    }
}

// One cjpeg process per file, in turn; false when one fails.
bool RunCjpeg(const std::vector<std::string>& ppms, const std::string& jpgFolder) {
    for (std::size_t i = 0; i < ppms.size(); ++i) {
        std::vector<std::string> args = {"cjpeg",       "-quality", "80",
                                         "-dct",        "float",    "-sample",
                                         "2x2,1x1,1x1", "-outfile", jpgFolder + "/" + std::to_string(i) + ".jpg",
                                         ppms[i]};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    }
    return true;
}

struct Best {
    double wall = 1e30;
    double cpu = 1e30;
    void Add(double w, double c) {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// The previews of `dir` in the order of their numbers.
std::vector<std::string> Previews(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : ListFolder(dir))
        if (name.rfind("SER-Time=", 0) == 0) names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.find("-N")) < b.substr(b.find("-N"));
    });
    for (std::string& name : names) name = JoinPath(dir, name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const WorkFolder work(argc, argv);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string& root = work.Path();
    Workers one(1);
    Workers pool(Workers::ThreadsFromEnvironment());
    std::printf(
        "SER previews vs cjpeg -quality 80 -dct float -sample 2x2,1x1,1x1, one process per file\n"
        "(ms per file, elapsed, fastest of %d interleaved rounds; cpu: processor time, all threads;\n"
        "the default pool has %d threads)\n",
        rounds, pool.Threads());
    std::printf("%-18s %-8s %7s %9s %9s %6s %9s %5s\n", "folder", "mode", "threads", "ours ms", "cjpeg ms", "ratio",
                "ours cpu", "same");

    bool allSame = true, goalsMet = true;
    for (const Dataset& d : kDatasets) {
        const std::string dir = root + "/" + d.name;
        const std::string frames = root + "/frames";
        fs::create_directories(dir);
        fs::create_directories(frames);
        std::vector<std::string> captures, ppms, smoothedPpms;
        for (int i = 0; i < d.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "capture-%02d.ser", i);
            captures.push_back(JoinPath(dir, name));
            if (!WriteCapture(captures.back(), d, i)) {
                std::fprintf(stderr, "cannot write the captures in %s\n", dir.c_str());
                return 1;
            }
            // The frame as the bitmap path reads it, plain and smoothed.
            TBitmap32 bitmap;
            SerGeometryMemory scratch;
            LoadSerFirstFrame(captures.back(), bitmap, scratch, [](const std::string&) {});
            ppms.push_back(frames + "/" + std::to_string(i) + ".ppm");
            WritePpm(ppms.back(), bitmap);
            SmoothBitmap(bitmap);
            smoothedPpms.push_back(frames + "/" + std::to_string(i) + "-smoothed.ppm");
            WritePpm(smoothedPpms.back(), bitmap);
        }

        // The bytes cjpeg writes, plain and from the smoothed frames.
        const std::string cjpegOut = root + "/cjpeg", cjpegSmoothed = root + "/cjpeg-smoothed";
        fs::create_directories(cjpegOut);
        fs::create_directories(cjpegSmoothed);
        if (!RunCjpeg(ppms, cjpegOut) || !RunCjpeg(smoothedPpms, cjpegSmoothed)) {
            std::fprintf(stderr, "cjpeg failed or is missing (libjpeg-turbo-progs)\n");
            return 1;
        }
        std::vector<std::string> expected[2];
        for (int i = 0; i < d.files; ++i) {
            expected[0].push_back(ReadWholeFile(cjpegOut + "/" + std::to_string(i) + ".jpg"));
            expected[1].push_back(ReadWholeFile(cjpegSmoothed + "/" + std::to_string(i) + ".jpg"));
        }

        Best ours[2][2];  // [denoise][pool]
        bool same[2] = {true, true};
        Best theirs;
        for (int round = 0; round < rounds; ++round) {
            for (const bool denoise : {false, true}) {
                for (Workers* workers : {&one, &pool}) {
                    SerGeometryMemory memory;
                    LoggedConversion hooks(denoise);
                    const double cpu = ProcessCpuMillis();
                    const auto start = Clock::now();
                    RunConversion(dir, memory, hooks, SystemFileOps(), *workers);
                    ours[denoise][workers == &pool].Add(Millis(start) / d.files, (ProcessCpuMillis() - cpu) / d.files);
                    const std::vector<std::string> written = Previews(dir);
                    same[denoise] = same[denoise] && written.size() == std::size_t(d.files);
                    for (std::size_t i = 0; i < written.size() && i < expected[denoise].size(); ++i)
                        same[denoise] = same[denoise] && ReadWholeFile(written[i]) == expected[denoise][i];
                    for (const std::string& file : written) fs::remove(file);
                }
            }
            rusage before{};
            getrusage(RUSAGE_CHILDREN, &before);
            const auto start = Clock::now();
            if (!RunCjpeg(ppms, cjpegOut)) return 1;
            rusage after{};
            getrusage(RUSAGE_CHILDREN, &after);
            auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
            theirs.Add(Millis(start) / d.files,
                       (ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime)) / d.files);
        }

        for (const bool denoise : {false, true}) {
            for (const bool pooled : {false, true}) {
                const Best& b = ours[denoise][pooled];
                const double ratio = b.wall / theirs.wall;
                std::printf("%-18s %-8s %7d %9.2f %9.2f %6.2f %9.2f %5s\n", d.name, denoise ? "denoised" : "plain",
                            pooled ? pool.Threads() : 1, b.wall, theirs.wall, ratio, b.cpu,
                            same[denoise] ? "yes" : "NO");
                if (!pooled && d.width == 4096) goalsMet = goalsMet && ratio <= (denoise ? 1.0 : 0.8);
            }
            allSame = allSame && same[denoise];
        }
        std::printf("%-18s cjpeg processor time %.2f ms per file\n", "", theirs.cpu);
        std::error_code ignored;
        for (const std::string& path : {dir, frames, cjpegOut, cjpegSmoothed}) fs::remove_all(path, ignored);
    }
    std::printf("4K on one thread: plain <= 0.8 x and denoised <= 1.0 x cjpeg: %s; bytes as cjpeg writes them: %s\n",
                goalsMet ? "met" : "NOT met", allSame ? "yes" : "NO");
    return 0;
}
