// The default export's frames, pinned: the octree palette, the dithered
// indices and giflib's compression of them are what the window has always
// written, so any change to how they are computed must keep every byte. The
// digests were taken from the straightforward implementation; the frames are
// chosen to reach its corners (heavy octree reduction, long candidate lists
// in the nearest-colour search, clamped errors, one-pixel rows and columns).

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/PlanetScene.h"
#include "GifTestUtil.h"
#include "gif/GifAnimation.h"

namespace quorvale {
namespace {

// FNV-1a, 64 bits: enough to tell any change of a file apart.
std::uint64_t Digest(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= std::uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

TBitmap32 Noise(int w, int h, unsigned seed) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = rng() | 0xFF000000u;
    return b;
}

// A dim planet on a dark sky, brown belts on cream: many close colours.
// The noise is drawn here, as whole levels, so that the frame does not
// depend on how a library draws from a distribution.
TBitmap32 Planet(int w, int h, int noise) {
    TBitmap32 b(w, h);
    std::vector<double> channels[3];
    const double disc[3] = {238, 226, 204}, bands[3] = {0.26, 0.40, 0.55};
    for (int c = 0; c < 3; ++c) {
        testing::PlanetScene s;
        s.Width = w;
        s.Height = h;
        s.CentreX = w * 0.45;
        s.CentreY = h * 0.5;
        s.Radius = 0.3 * std::min(w, h);
        s.Sky = 8 + c;
        s.Disc = disc[c];
        s.Bands = bands[c];
        s.BlurSigma = 1.5;
        channels[c] = testing::RenderScene(s);
    }
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < b.PixelCount(); ++i) {
        const auto v = [&](int c) {
            const long n = noise ? long(rng() % unsigned(2 * noise + 1)) - noise : 0;
            return std::uint8_t(std::clamp(std::lround(channels[c][i]) + n, 0L, 255L));
        };
        // Blue, green, red: the noise is drawn in that order on any compiler.
        const std::uint8_t blue = v(2), green = v(1), red = v(0);
        b.Bits()[i] = Color32(red, green, blue);
    }
    return b;
}

// Eight colours in stripes: a palette smaller than the table.
TBitmap32 Stripes(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = (x / 3 + y / 5) % 8;
            b.SetPixelS(x, y, Color32(k & 1 ? 250 : 5, k & 2 ? 200 : 30, k & 4 ? 180 : 60));
        }
    return b;
}

// A ramp through the full range of every channel: errors clamp at both ends.
TBitmap32 Ramps(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixelS(x, y,
                        Color32(std::uint8_t(255 * x / std::max(1, w - 1)), std::uint8_t(255 * y / std::max(1, h - 1)),
                                std::uint8_t((x * 7 + y * 3) % 256)));
    return b;
}

struct PinnedCase {
    const char* name;
    TBitmap32 (*make)();
    std::uint64_t digest;
};

class DefaultBytes : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(DefaultBytes, FrameIsTheSameFileAsEver) {
    GifAnimation animation;
    animation.Add(GetParam().make());
    Workers one(1);
    const std::uint64_t digest = Digest(animation.Encode({}, one));
    EXPECT_EQ(digest, GetParam().digest) << "now " << std::hex << digest;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DefaultBytes,
    ::testing::Values(PinnedCase{"Photo", [] { return testing::PhotoLikeBitmap(320, 240, 7); }, 0x5066c8ab7b1e07b8},
                      PinnedCase{"PlanetNoisy", [] { return Planet(400, 300, 3); }, 0x1a481eb9b53b7164},
                      PinnedCase{"PlanetSmooth", [] { return Planet(333, 211, 0); }, 0x988793f0e93d5ab7},
                      PinnedCase{"Noise", [] { return Noise(257, 129, 3); }, 0x3fbfc05835971c82},
                      PinnedCase{"EightColours", [] { return Stripes(101, 67); }, 0x8b9b8603b989fcb4},
                      PinnedCase{"Ramps", [] { return Ramps(256, 256); }, 0x676a132f3d5acbbe},
                      PinnedCase{"OneRow", [] { return Noise(300, 1, 5); }, 0xb73b346bd324f54d},
                      PinnedCase{"OneColumn", [] { return Ramps(1, 300); }, 0x866c60ca9e9f1df4},
                      PinnedCase{"OnePixel", [] { return Noise(1, 1, 8); }, 0x48619c24af72ae32}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvale
