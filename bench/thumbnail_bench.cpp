// SER thumbnails against the JPEG previews of the same capture.
//
// One 4096 x 3000 16-bit capture of 40 frames (the frames after the first are
// a hole in a sparse file). Timed, alternately, with the file in the page
// cache for both:
//   thumbnail: MakeSerThumbnail at 256 (the file managers' "large" size) and
//              at 1024 (their largest), then EncodePng;
//   preview:   LoadSerFirstFrame into a bitmap kept from the run before (as a
//              conversion run keeps it), then EncodeJpeg.
// Neither writes its file: the atomic write's sync depends on the disk, not on
// the work measured. Printed: median milliseconds of processor time (the
// machine may be shared) and of elapsed time, the thumbnail's time as a share
// of the preview's (goal: under 10 % at 256), and the bytes a thumbnail reads.
//
// Usage: thumbnail_bench [work folder]   (default: a fresh folder under the
// system's temporary folder, removed at the end)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/JpegEncoder.h"
#include "platform/PngEncoder.h"
#include "ser/SerReader.h"
#include "ser/SerThumbnail.h"

namespace fs = std::filesystem;
using namespace quorvale;

namespace {

constexpr int kWidth = 4096, kHeight = 3000, kFrames = 40, kRuns = 21;

double CpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::optional<long long> BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
}

// A planet as a 12-bit camera records it: dark sky with read noise, a
// limb-darkened disc with soft bands, a few stars.
bool WriteCapture(const std::string& path) {
    std::string bytes(178, '\0');
    bytes.replace(0, 14, "LUCAM-RECORDER");
    PutInt32(bytes, 26, kWidth);
    PutInt32(bytes, 30, kHeight);
    PutInt32(bytes, 34, 16);
    PutInt32(bytes, 38, kFrames);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.012f);
    const float cx = kWidth * 0.47f, cy = kHeight * 0.5f, radius = 0.3f * kHeight;
    bytes.reserve(178 + std::size_t(kWidth) * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float dx = (float(x) - cx) / radius, dy = (float(y) - cy) / radius;
            const float r2 = dx * dx + dy * dy;
            float v = 0.04f + noise(rng);
            if (r2 < 1.0f) v += 0.75f * std::sqrt(1.0f - r2) * (0.85f + 0.15f * std::sin(dy * 18.0f));
            const auto s = std::uint16_t(std::clamp(v, 0.0f, 1.0f) * 4095.0f);
            bytes += char(s & 0xFF);
            bytes += char(s >> 8);
        }
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    fs::resize_file(path, 178 + std::uintmax_t(kWidth) * kHeight * 2 * kFrames, ec);
    return !ec;
}

struct Timing {
    std::vector<double> cpu, wall;
};

void TimeOnce(Timing& t, const std::function<void()>& job) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuMillis();
    job();
    t.cpu.push_back(CpuMillis() - cpuStart);
    t.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

std::string EncodedThumbnail(const std::string& path, int side) {
    const Thumbnail t = MakeSerThumbnail(path, side);
    return EncodePng({t.Width, t.Height, t.Channels == 3 ? PngColor::Rgb : PngColor::Gray, t.Samples});
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    bool removeRoot = false;
    if (argc > 1) {
        root = argv[1];
        fs::create_directories(root);
    } else {
        std::string pattern = (fs::temp_directory_path() / "quorvale-thumbnail-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        root = pattern;
        removeRoot = true;
    }
    const std::string capture = root + "/capture.ser";
    if (!WriteCapture(capture)) {
        std::fprintf(stderr, "cannot write %s\n", capture.c_str());
        return 1;
    }

    SerGeometryMemory memory;
    const LogFn quiet = [](const std::string&) {};
    TBitmap32 bitmap;
    std::size_t jpegBytes = 0, pngBytes = 0;
    const auto preview = [&] {
        LoadSerFirstFrame(capture, bitmap, memory, quiet);
        jpegBytes = EncodeJpeg(bitmap).size();
    };
    // The first of each warms the page cache and the allocator.
    preview();
    EncodedThumbnail(capture, 256);

    Timing previews, small, reduceOnly, large;
    long long bytesRead = -1;
    for (int run = 0; run < kRuns; ++run) {
        TimeOnce(previews, preview);
        const auto before = BytesReadSoFar();
        TimeOnce(small, [&] { pngBytes = EncodedThumbnail(capture, 256).size(); });
        const auto after = BytesReadSoFar();
        if (before && after) bytesRead = *after - *before;
        TimeOnce(reduceOnly, [&] { MakeSerThumbnail(capture, 256); });
        TimeOnce(large, [&] { EncodedThumbnail(capture, 1024); });
    }

    std::printf("4096 x 3000 16-bit capture, %d frames (%ju bytes); median of %d runs, milliseconds\n", kFrames,
                std::uintmax_t(fs::file_size(capture)), kRuns);
    std::printf("%-28s %9s %9s %10s\n", "", "cpu", "wall", "cpu share");
    const double previewCpu = Median(previews.cpu);
    std::printf("%-28s %9.2f %9.2f %10s\n", "JPEG preview", previewCpu, Median(previews.wall), "100 %");
    std::printf("%-28s %9.2f %9.2f %8.1f %%\n", "thumbnail -s 256", Median(small.cpu), Median(small.wall),
                100.0 * Median(small.cpu) / previewCpu);
    std::printf("%-28s %9.2f %9.2f %8.1f %%\n", "  of which read and shrink", Median(reduceOnly.cpu),
                Median(reduceOnly.wall), 100.0 * Median(reduceOnly.cpu) / previewCpu);
    std::printf("%-28s %9.2f %9.2f %8.1f %%\n", "thumbnail -s 1024", Median(large.cpu), Median(large.wall),
                100.0 * Median(large.cpu) / previewCpu);
    std::printf("Thumbnail at 256: %zu PNG bytes (preview: %zu JPEG bytes); read %lld bytes of a %d-byte frame.\n",
                pngBytes, jpegBytes, bytesRead, kWidth * kHeight * 2);
    std::printf("Goal: thumbnail at 256 under 10 %% of the preview: %s\n",
                Median(small.cpu) < 0.1 * previewCpu ? "met" : "NOT MET");
    if (removeRoot) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    return 0;
}
