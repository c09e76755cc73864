// Colour previews against the gray ones, and the frame decoder's memory
// against the capture's length.
//
// 1. One 4096 x 3000 16-bit Bayer (RGGB) capture of 40 frames (the frames
//    after the first are a hole in a sparse file). Timed, alternately, on
//    this one thread with the file in the page cache, what a conversion run
//    does for one file (nothing is written: the atomic write's sync depends
//    on the disk, not on the work measured):
//      plain:   MakeGrayPreview, the rows streamed to the encoder;
//      colour:  MakeColourPreview (previews --colour);
//      stretch: the same, stretched (previews --colour --stretch).
//    Printed: median milliseconds of processor time and of elapsed time, and
//    the colour preview's time as a share of the plain one's (goal: at most
//    1.5 x).
// 2. Captures of 1920 x 1080 16-bit Bayer of 10, 100, 1000 and 10000 frames
//    (sparse): the last frame decoded by SerCapture, and the most memory held
//    at once during the decode, counted by this program's operator new,
//    beyond the picture itself (goal: the same for every length).
//
// Usage: colour_bench [work folder]   (default: a fresh folder under the
// system's temporary folder, removed at the end)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "../tests/support/CountingAllocator.h"
#include "BenchSupport.h"
#include "ser/SerCapture.h"
#include "ser/SerPreview.h"
#include "ser/SerReader.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;

namespace {

constexpr int kRuns = 15;

// A planet as a Bayer camera records it: each site keeps its own colour's
// share of the light (red 1, green 0.8, blue 0.5 of the scene).
bool WriteBayerCapture(const std::string& path, const Dataset& d, int seed) {
    constexpr std::int32_t kRggb = 8;
    std::string bytes = testing::SerBytes({d.width, d.height, d.depth, kRggb, 0, d.frames});
    const std::vector<std::uint16_t> frame = CaptureFrame(d, seed);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const double share = y % 2 == 0 ? (x % 2 == 0 ? 1.0 : 0.8) : (x % 2 == 0 ? 0.8 : 0.5);
            const auto s = std::uint16_t(frame[std::size_t(y) * std::size_t(d.width) + std::size_t(x)] * share);
            bytes += char(s & 0xFF);
            bytes += char(s >> 8);
        }
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    const auto frameBytes = std::uintmax_t(d.width) * std::uintmax_t(d.height) * 2;
    std::error_code ec;
    fs::resize_file(path, 178 + frameBytes * std::uintmax_t(d.frames), ec);
    return !ec;
}

void PreviewSpeed(const std::string& folder) {
    const Dataset capture{"4096x3000 16-bit Bayer", 4096, 3000, 16, 40, 1};
    const std::string path = folder + "/bayer.ser";
    if (!WriteBayerCapture(path, capture, 7)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    TBitmap32 bitmap;  // kept from one file to the next, as a run keeps it
    const auto preview = [&path, &bitmap](PreviewPixels pixels) {
        return [&path, &bitmap, pixels] {
            if (pixels == PreviewPixels::Gray)
                MakeGrayPreview(path, false);
            else
                MakeColourPreview(path, false, pixels == PreviewPixels::ColourStretched, bitmap);
        };
    };
    // The first of each warms the page cache and the allocator.
    preview(PreviewPixels::Gray)();
    preview(PreviewPixels::Colour)();

    Timing plain, colour, stretch;
    for (int run = 0; run < kRuns; ++run) {
        TimeOnce(plain, preview(PreviewPixels::Gray));
        TimeOnce(colour, preview(PreviewPixels::Colour));
        TimeOnce(stretch, preview(PreviewPixels::ColourStretched));
    }
    const double base = Median(plain.cpu);
    std::printf("Previews of one 4096 x 3000 16-bit Bayer capture, one thread; median of %d runs, milliseconds\n",
                kRuns);
    std::printf("%-26s %9s %9s %9s\n", "", "cpu", "wall", "vs plain");
    std::printf("%-26s %9.1f %9.1f %9s\n", "previews (gray)", base, Median(plain.wall), "1.00");
    std::printf("%-26s %9.1f %9.1f %9.2f\n", "previews --colour", Median(colour.cpu), Median(colour.wall),
                Median(colour.cpu) / base);
    std::printf("%-26s %9.1f %9.1f %9.2f\n", "previews --colour --stretch", Median(stretch.cpu), Median(stretch.wall),
                Median(stretch.cpu) / base);
    std::printf("Goal: --colour at most 1.5 x the plain preview: %s\n\n",
                Median(colour.cpu) <= 1.5 * base ? "met" : "NOT MET");
}

void DecoderMemory(const std::string& folder) {
    std::printf("Last frame of 1920 x 1080 16-bit Bayer captures; memory held beyond the picture\n");
    std::printf("%8s %14s %14s %10s\n", "frames", "file bytes", "extra bytes", "ms");
    std::int64_t first = -1;
    bool flat = true;
    for (const int frames : {10, 100, 1000, 10000}) {
        const Dataset d{"1920x1080 16-bit Bayer", 1920, 1080, 16, frames, 1};
        const std::string path = folder + "/long-" + std::to_string(frames) + ".ser";
        if (!WriteBayerCapture(path, d, 3)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        const SerCapture capture(path);
        const std::int64_t picture = std::int64_t(d.width) * d.height * 3;
        const auto start = Clock::now();
        const std::int64_t extra = testing::PeakBytesOf([&] { capture.DecodeFrame(frames - 1); }) - picture;
        const double ms = Millis(start);
        if (first < 0) first = extra;
        flat = flat && extra == first;
        std::printf("%8d %14ju %14lld %10.1f\n", frames, std::uintmax_t(fs::file_size(path)), (long long)extra, ms);
        fs::remove(path);
    }
    std::printf("Goal: the same memory for every length: %s\n", flat ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    const WorkFolder work(argc, argv);
    PreviewSpeed(work.Path());
    DecoderMemory(work.Path());
    return 0;
}
