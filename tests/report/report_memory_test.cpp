// The memory a report holds, counted by this program's own operator new: the
// same for a capture ten times longer, nothing like a frame for a header that
// declares huge frames the file does not hold.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "../support/SerCaptureBuilder.h"
#include "../support/TempFolder.h"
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

TEST(ReportMemory, FlatInTheCapturesLength) {
    TempFolder shortOne, longOne;
    WriteLongCapture(shortOne / "short.ser", 320, 240, 300);
    WriteLongCapture(longOne / "long.ser", 320, 240, 3000);
    Workers workers(2);
    QuietHooks hooks;
    const auto peak = [&](const TempFolder& folder) {
        return PeakBytesOf(
            [&] { ASSERT_TRUE(WriteNightPage({folder.Path()}, folder / "page.html", "test", workers, hooks)); });
    };
    const std::int64_t shortPeak = peak(shortOne), longPeak = peak(longOne);
    // A frame is 76,800 bytes as gray: each thread, and the caller, holds at
    // most one with its rows of work, however long the capture.
    EXPECT_LT(longPeak, shortPeak + 64 * 1024);
    EXPECT_LT(longPeak, 4 * 1024 * 1024);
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
