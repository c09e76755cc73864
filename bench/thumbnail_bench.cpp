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

#include "../tests/support/SerReference.h"
#include "BenchSupport.h"
#include "platform/JpegEncoder.h"
#include "platform/PngEncoder.h"
#include "ser/SerReader.h"
#include "ser/SerThumbnail.h"

namespace fs = std::filesystem;
using namespace quorvale;
using namespace quorvale::bench;
using quorvale::testing::LoadSerFirstFrame;

namespace {

constexpr int kWidth = 4096, kHeight = 3000, kFrames = 40, kRuns = 21;

// A planet as a 12-bit camera records it.
const Dataset kCapture{"4096x3000 12-bit", kWidth, kHeight, 16, kFrames, 1, 12};

std::string EncodedThumbnail(const std::string& path, int side) {
    const Thumbnail t = MakeSerThumbnail(path, side);
    return EncodePng({t.Width, t.Height, t.Channels == 3 ? PngColor::Rgb : PngColor::Gray, t.Samples});
}

}  // namespace

int main(int argc, char** argv) {
    const WorkFolder work(argc, argv);
    const std::string capture = work.Path() + "/capture.ser";
    if (!WriteCapture(capture, kCapture, 7)) {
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
    return 0;
}
