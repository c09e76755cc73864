// What the frame decoder holds at most: the picture and a few rows of work,
// whatever the header declares and however long the capture is. Counted by
// this program's own operator new, which is why these tests are a program
// of their own.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "ser/SerCapture.h"
#include "ser/SerReader.h"

namespace quorvale {
namespace {

using testing::PeakBytesOf;
using testing::SerBytes;
using testing::TempFolder;
using testing::WriteWholeFile;

constexpr std::int32_t kRggb = 8;
// The decoder's work beyond the picture: a sample table of 128 KiB, a band
// of 128 KiB, a few rows.
constexpr std::int64_t kWork = 1 << 20;

class DecoderMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(DecoderMemoryTest, AHeaderThatDeclaresMoreThanItsFileCostsThePictureOnly) {
    // 2048 x 2048 16-bit Bayer declared, nothing but the header in the file.
    const std::string path = folder.Path("header-only.ser");
    WriteWholeFile(path, SerBytes({2048, 2048, 16, kRggb}));
    const std::int64_t bitmap = 2048LL * 2048 * 4;
    const std::int64_t gray = PeakBytesOf([&] {
        TBitmap32 b;
        ReadSerFirstFrame(path, b);
    });
    const std::int64_t colour = PeakBytesOf([&] {
        TBitmap32 b;
        ReadSerFirstFrame(path, b, PreviewPixels::ColourStretched);
    });
    EXPECT_GE(gray, bitmap);
    EXPECT_LE(colour, gray + kWork);
    EXPECT_LE(PeakBytesOf([&] { SerCapture(path).DecodeFrame(0); }), 2048LL * 2048 * 3 + kWork);
}

TEST_F(DecoderMemoryTest, AFrameAboveThePixelCapAllocatesNothing) {
    const std::string path = folder.Path("huge.ser");
    WriteWholeFile(path, SerBytes({65536, 65536, 16, kRggb}));
    const std::int64_t peak = PeakBytesOf([&] {
        TBitmap32 b;
        const SerFrame frame = ReadSerFirstFrame(path, b, PreviewPixels::Colour);
        EXPECT_TRUE(frame.FrameError);
        EXPECT_THROW(SerCapture(path).DecodeFrame(0), std::runtime_error);
    });
    EXPECT_LT(peak, 64 * 1024);
}

TEST_F(DecoderMemoryTest, TheLastFrameOfALongCaptureCostsWhatTheFirstDoes) {
    // 256 x 256 16-bit Bayer, 20000 frames: 2.6 GB, a hole in a sparse file.
    const std::string path = folder.Path("long.ser");
    WriteWholeFile(path, SerBytes({256, 256, 16, kRggb, 0, 20000}));
    std::filesystem::resize_file(path, 178 + 20000ULL * 256 * 256 * 2);
    const SerCapture capture(path);
    // The thread's table of sample values is made by the first frame it
    // decodes and kept: both frames are measured after it.
    capture.DecodeFrame(0, {.Stretch = true});
    const std::int64_t first = PeakBytesOf([&] { capture.DecodeFrame(0, {.Stretch = true}); });
    const std::int64_t last = PeakBytesOf([&] { capture.DecodeFrame(19999, {.Stretch = true}); });
    EXPECT_EQ(last, first);
    EXPECT_LE(first, 256 * 256 * 3 + kWork);
}

}  // namespace
}  // namespace quorvale
