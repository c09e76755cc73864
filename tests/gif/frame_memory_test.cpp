// What making a frame holds, counted by this program's own operator new (the
// quality palette's library allocates through it too): never more than the
// estimate the export holds from the memory budget for a frame made ahead,
// on frames that push each part to its worst (noise: the longest code
// stream and a histogram that has to drop bits).

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "GifTestUtil.h"
#include "gif/GifAnimation.h"

namespace quorvale::testing {
namespace {

struct MemoryCase {
    const char* name;
    int width, height;
    bool noise;
    GifQuantizer quantizer;
};

class FrameMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(FrameMemory, StaysWithinTheEstimate) {
    const MemoryCase& c = GetParam();
    TBitmap32 bitmap = c.noise ? TBitmap32(c.width, c.height) : PhotoLikeBitmap(c.width, c.height, 3);
    if (c.noise) {
        std::mt19937 rng(11);
        for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) bitmap.Bits()[i] = rng() | 0xFF000000u;
    }
    const std::uint64_t pixels = bitmap.PixelCount();
    TGifFrame frame;
    // The bitmap is held already; the frame's indices are made in its storage.
    const std::int64_t peak = PeakBytesOf([&] { frame = MakeCompressedGifFrame(bitmap, c.quantizer); });
    EXPECT_LE(std::uint64_t(peak), GifFrameMemory(pixels, c.quantizer));
    EXPECT_FALSE(frame.Block.empty());
    EXPECT_TRUE(frame.Pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameMemory,
                         ::testing::Values(MemoryCase{"NoiseFullHd", 1920, 1080, true, GifQuantizer::Octree},
                                           MemoryCase{"NoiseFullHdQuality", 1920, 1080, true, GifQuantizer::Quality},
                                           MemoryCase{"PhotoVga", 640, 480, false, GifQuantizer::Octree},
                                           MemoryCase{"PhotoVgaQuality", 640, 480, false, GifQuantizer::Quality},
                                           MemoryCase{"NoiseOneRow", 65535, 1, true, GifQuantizer::Octree}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvale::testing
