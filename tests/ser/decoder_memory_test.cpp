// What the frame decoder holds at most: the picture and a few rows of work,
// whatever the header declares and however long the capture is. Counted by
// this program's own operator new, which is why these tests are a program
// of their own.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "SerTestFiles.h"
#include "ser/SerCapture.h"
#include "ser/SerReader.h"

namespace {
std::atomic<std::int64_t> gHeld{0}, gPeak{0};
}  // namespace

void* operator new(std::size_t size) {
    // The size is kept in front of the block so that delete can count it.
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    const std::int64_t held = gHeld += std::int64_t(size);
    std::int64_t peak = gPeak.load();
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    gHeld -= std::int64_t(*block);
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace quorvale {
namespace {

using testing::SerBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr std::int32_t kRggb = 8;
// The decoder's work beyond the picture: a sample table of 128 KiB, a band
// of 128 KiB, a few rows.
constexpr std::int64_t kWork = 1 << 20;

// The most memory `action` held at once beyond what was held before it.
std::int64_t PeakOf(const std::function<void()>& action) {
    const std::int64_t before = gHeld.load();
    gPeak = before;
    action();
    return gPeak.load() - before;
}

class DecoderMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(DecoderMemoryTest, AHeaderThatDeclaresMoreThanItsFileCostsThePictureOnly) {
    // 2048 x 2048 16-bit Bayer declared, nothing but the header in the file.
    const std::string path = folder.Path("header-only.ser");
    WriteBytes(path, SerBytes({2048, 2048, 16, kRggb}));
    const std::int64_t bitmap = 2048LL * 2048 * 4;
    const std::int64_t gray = PeakOf([&] {
        TBitmap32 b;
        ReadSerFirstFrame(path, b);
    });
    const std::int64_t colour = PeakOf([&] {
        TBitmap32 b;
        ReadSerFirstFrame(path, b, PreviewPixels::ColourStretched);
    });
    EXPECT_GE(gray, bitmap);
    EXPECT_LE(colour, gray + kWork);
    EXPECT_LE(PeakOf([&] { SerCapture(path).DecodeFrame(0); }), 2048LL * 2048 * 3 + kWork);
}

TEST_F(DecoderMemoryTest, AFrameAboveThePixelCapAllocatesNothing) {
    const std::string path = folder.Path("huge.ser");
    WriteBytes(path, SerBytes({65536, 65536, 16, kRggb}));
    const std::int64_t peak = PeakOf([&] {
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
    WriteBytes(path, SerBytes({256, 256, 16, kRggb, 0, 20000}));
    std::filesystem::resize_file(path, 178 + 20000ULL * 256 * 256 * 2);
    const SerCapture capture(path);
    const std::int64_t first = PeakOf([&] { capture.DecodeFrame(0, {.Stretch = true}); });
    const std::int64_t last = PeakOf([&] { capture.DecodeFrame(19999, {.Stretch = true}); });
    EXPECT_EQ(last, first);
    EXPECT_LE(first, 256 * 256 * 3 + kWork);
}

}  // namespace
}  // namespace quorvale
