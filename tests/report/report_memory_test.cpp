// The memory a report holds, counted by this program's own operator new: the
// same for a capture ten times longer, nothing like a frame for a header that
// declares huge frames the file does not hold.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "../support/FileBytes.h"
#include "../support/SerCaptureBuilder.h"
#include "../support/TempFolder.h"
#include "NightFixtures.h"
#include "report/NightReport.h"

namespace quorvale::testing {
namespace {

class QuietHooks : public ReportHooks {
public:
    void Progress(std::int64_t, std::int64_t, std::string_view) override {}
    bool GoOn() override { return true; }
    void NotACapture(const std::string&) override {}
};

// A capture of `frames` frames of `width` x `height` 16-bit samples: the
// header, then a file of the full length whose frames are holes.
void WriteLongCapture(const std::string& path, int width, int height, std::int32_t frames) {
    SerCaptureBuilder capture;
    capture.Width = width;
    capture.Height = height;
    capture.Depth = 16;
    capture.FramesDeclared = frames;
    ASSERT_TRUE(capture.Write(path));
    std::filesystem::resize_file(path,
                                 178 + std::uintmax_t(width) * std::uintmax_t(height) * 2 * std::uintmax_t(frames));
}

std::int64_t ReportPeak(const TempFolder& folder, Workers& workers) {
    QuietHooks hooks;
    return PeakBytesOf(
        [&] { ASSERT_TRUE(WriteNightPage({folder.Path()}, folder / "page.html", "test", workers, hooks)); });
}

// Item by item, a capture ten times longer costs the same bytes: the page
// differs by a few digits.
TEST(ReportMemory, FlatInTheCapturesLength) {
    TempFolder shortOne, longOne;
    WriteLongCapture(shortOne / "short.ser", 320, 240, 300);
    WriteLongCapture(longOne / "long.ser", 320, 240, 3000);
    Workers workers(1);
    (void)ReportPeak(shortOne, workers);  // what the first run of a program makes once
    const std::int64_t shortPeak = ReportPeak(shortOne, workers), longPeak = ReportPeak(longOne, workers);
    EXPECT_LT(std::abs(longPeak - shortPeak), 1024) << shortPeak << " against " << longPeak;
    EXPECT_LT(longPeak, 2 * 1024 * 1024);
}

// A card, once written, is let go: twelve captures cost little more than two
// (their facts, listed before the first is measured), not their samples
// and pictures.
TEST(ReportMemory, FlatInTheCountOfCaptures) {
    DriftingPlanet planet;
    planet.Width = 320;
    planet.Height = 240;
    planet.Radius = 60;
    planet.StartX = planet.EndX = 160;
    planet.StartY = planet.EndY = 120;
    planet.Frames = 20;
    planet.BlurFirst = planet.DimFirst = 100;
    const std::string bytes = planet.Capture().Bytes();
    TempFolder two, twelve;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "capture-" + std::to_string(i) + ".ser";
        if (i < 2) WriteWholeFile(two / name, bytes);
        WriteWholeFile(twelve / name, bytes);
    }
    Workers workers(1);
    (void)ReportPeak(two, workers);  // what the first run of a program makes once
    const std::int64_t twoPeak = ReportPeak(two, workers), twelvePeak = ReportPeak(twelve, workers);
    constexpr std::int64_t kListedCapture = 4096;  // its facts, path and name
    EXPECT_LT(twelvePeak - twoPeak, 10 * kListedCapture) << twoPeak << " against " << twelvePeak;
}

// On the pool the peak depends on how the work is scheduled, within what the
// design bounds: besides the one-thread peak, every item that may be ahead
// (four per thread) holding its whole estimate, and, in each thread of the
// scheduler that serves the pool, the decoder's table of sample values.
TEST(ReportMemory, BoundedOnThePoolWhateverTheLength) {
    TempFolder shortOne, longOne;
    WriteLongCapture(shortOne / "short.ser", 320, 240, 300);
    WriteLongCapture(longOne / "long.ser", 320, 240, 3000);
    Workers one(1);
    (void)ReportPeak(shortOne, one);
    const std::int64_t alone = ReportPeak(longOne, one);
    constexpr int kThreads = 4, kItemsPerThread = 4;
    constexpr std::int64_t kLargestItem = 320 * 240, kTable = 64 * 1024;
    const std::int64_t bound = alone + kThreads * kItemsPerThread * kLargestItem +
                               std::int64_t(std::max(1u, std::thread::hardware_concurrency())) * kTable;
    Workers pool(kThreads);
    for (const TempFolder* folder : {&shortOne, &longOne}) EXPECT_LT(ReportPeak(*folder, pool), bound);
}

TEST(ReportMemory, AHeaderAloneThatDeclaresHugeFramesCostsNoFrame) {
    TempFolder folder;
    for (const auto& [name, side] : {std::pair{"within-the-cap.ser", 16384}, std::pair{"over-the-cap.ser", 46340}}) {
        SerCaptureBuilder header;
        header.Width = header.Height = side;
        header.FramesDeclared = 1000;
        ASSERT_TRUE(header.Write(folder / name));
    }
    Workers workers(2);
    QuietHooks hooks;
    const std::int64_t peak = PeakBytesOf(
        [&] { ASSERT_TRUE(WriteNightPage({folder.Path()}, folder / "page.html", "test", workers, hooks)); });
    EXPECT_LT(peak, 1024 * 1024);
}

}  // namespace
}  // namespace quorvale::testing
