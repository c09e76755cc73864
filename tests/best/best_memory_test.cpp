// The memory best holds, counted by this program's own operator new: a
// capture ten times longer costs no more than a few bytes a frame, and on
// the pool what is ahead stays within what the design bounds, whatever the
// length.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "../support/SeeingCapture.h"
#include "../support/TempFolder.h"
#include "best/BestFrames.h"

namespace quorvale::testing {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::int64_t kFrameBytes = kWidth * kHeight;

class QuietHooks : public BestHooks {
public:
    explicit QuietHooks(std::string folder) : folder_(std::move(folder)) {}
    void Progress(std::int64_t, std::int64_t) override {}
    std::string OutputFolder() override { return folder_; }

private:
    std::string folder_;
};

// `frames` frames of a planet through five kinds of seeing, over and over.
void WriteNight(const std::string& path, int frames) {
    SeeingCapture night;
    night.Width = kWidth;
    night.Height = kHeight;
    night.Radius = 40;
    night.Frames = VaryingSeeing(5, kWidth, kHeight, 10);
    SerCaptureBuilder builder = night.Builder();
    builder.Timestamps.clear();
    for (int n = 5; n < frames; ++n) builder.Frames.push_back(builder.Frames[std::size_t(n % 5)]);
    for (int n = 0; n < frames; ++n) builder.Timestamps.push_back(638'000'000'000'000'000 + n * 100'000);
    ASSERT_TRUE(builder.Write(path));
}

std::int64_t BestPeak(const std::string& capture, const std::string& out, Workers& workers) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    QuietHooks hooks(out);
    return PeakBytesOf([&] { ASSERT_TRUE(MakeBest(capture, {}, workers, hooks).Ok()); });
}

class BestMemory : public ::testing::Test {
protected:
    void SetUp() override {
        WriteNight(folder / "short.ser", 50);
        WriteNight(folder / "long.ser", 500);
    }
    TempFolder folder;
};

// Item by item, 450 frames more cost their facts and verdicts (44 bytes
// each) and a few bytes of the kept frames' stamps and places: well within
// one frame.
TEST_F(BestMemory, FlatInTheCapturesLength) {
    Workers workers(1);
    (void)BestPeak(folder / "short.ser", folder / "out", workers);  // what a program's first run makes once
    const std::int64_t shortPeak = BestPeak(folder / "short.ser", folder / "out", workers);
    const std::int64_t longPeak = BestPeak(folder / "long.ser", folder / "out", workers);
    EXPECT_LT(std::abs(longPeak - shortPeak), kFrameBytes) << shortPeak << " against " << longPeak;
    EXPECT_LT(longPeak, 8 * kFrameBytes);
}

// On the pool the peak depends on the scheduling, within what the design
// bounds: besides the one-thread peak, every run of frames and window that
// may be ahead holding its whole estimate.
TEST_F(BestMemory, BoundedOnThePoolWhateverTheLength) {
    Workers one(1);
    (void)BestPeak(folder / "short.ser", folder / "out", one);
    const std::int64_t alone = BestPeak(folder / "long.ser", folder / "out", one);
    constexpr int kThreads = 4;
    // A run of 54 frames (4 MB): cells, bands, facts; a window of at most a
    // frame and a band of 1 MB.
    constexpr std::int64_t kRun = kFrameBytes / 4 + 5 * 128 * 1024 + kWidth + 54 * 28;
    constexpr std::int64_t kWindow = kFrameBytes + (1 << 20) + kWidth;
    const std::int64_t bound = alone + kThreads * (8 * kRun + 2 * kWindow);
    Workers pool(kThreads);
    for (const char* name : {"short.ser", "long.ser"}) EXPECT_LT(BestPeak(folder / name, folder / "out", pool), bound);
}

}  // namespace
}  // namespace quorvale::testing
