// The quality quantizer (libimagequant's palette, gentle dithering), read
// back with giflib: closer to the source than the window's export on the
// smooth pictures planets give, exact on frames of few colours.

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include "gif/GifAnimation.h"
#include "gif/QualityPalette.h"

namespace quorvale::testing {
namespace {

Workers oneThread{1};

// The GIF of `frames` as a file, read back.
DecodedGif RoundTrip(const std::vector<TBitmap32>& frames, GifQuantizer quantizer) {
    GifAnimation animation;
    for (const TBitmap32& frame : frames) animation.AddFrame(MakeGifFrame(frame, quantizer));
    GifOptions options;
    options.Gif89a = quantizer == GifQuantizer::Quality;
    const TempFolder dir;
    animation.SaveToFile(dir.Path("a.gif"), SystemFileOps(), options, oneThread);
    return DecodeGifFile(dir.Path("a.gif"));
}

double Psnr(const DecodedGif& gif, const std::vector<TBitmap32>& sources) {
    double squared = 0, samples = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const DecodedImage& img = gif.Images.at(i);
        for (int y = 0; y < img.Height; ++y)
            for (int x = 0; x < img.Width; ++x) {
                const GifColorType& c =
                    img.Colors.at(img.Pixels[std::size_t(y) * std::size_t(img.Width) + std::size_t(x)]);
                const TColor32 s = sources[i].PixelS(x, y);
                for (const double d : {double(c.Red) - RedComponent(s), double(c.Green) - GreenComponent(s),
                                       double(c.Blue) - BlueComponent(s)}) {
                    squared += d * d;
                    samples += 1;
                }
            }
    }
    return 10 * std::log10(255.0 * 255.0 * samples / squared);
}

struct SmoothCase {
    const char* name;
    std::vector<TBitmap32> (*frames)();
};

class QualityOnSmoothFrames : public ::testing::TestWithParam<SmoothCase> {};

// Smooth gradients are what a limb or a terminator is made of: the quality
// export comes closer to them than the window's, by a margin worth the
// option (2 dB: a third less squared error; the window's octree keeps 6
// bits a channel, and its full-strength dithering adds noise everywhere).
TEST_P(QualityOnSmoothFrames, ComesCloserThanTheWindowsExport) {
    const std::vector<TBitmap32> frames = GetParam().frames();
    const DecodedGif quality = RoundTrip(frames, GifQuantizer::Quality);
    const DecodedGif octree = RoundTrip(frames, GifQuantizer::Octree);
    ASSERT_EQ(quality.Version, "89a");
    ASSERT_EQ(quality.Images.size(), frames.size());
    const double better = Psnr(quality, frames), window = Psnr(octree, frames);
    EXPECT_GT(better, window + 2) << "quality " << better << " dB, window " << window << " dB";
    for (const DecodedImage& img : quality.Images) {
        EXPECT_EQ(img.Colors.size(), 256u);
        for (const std::uint8_t index : img.Pixels) ASSERT_LT(index, 256);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, QualityOnSmoothFrames,
    ::testing::Values(
        SmoothCase{"SmoothGradient",
                   [] {
                       return std::vector<TBitmap32>{SmoothGradient(160, 120, 0), SmoothGradient(160, 120, 9)};
                   }},
        SmoothCase{"BandedDisc",
                   [] {
                       return std::vector<TBitmap32>{BandedDisc(200, 150, 0), BandedDisc(200, 150, 3)};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FewColoursCase {
    const char* name;
    int colours;
    bool scattered;  // each pixel a colour at random, rather than in stripes
};

class QualityFewColours : public ::testing::TestWithParam<FewColoursCase> {};

// A frame of at most 256 colours has those colours for its palette: every
// pixel comes back as it was, and nothing is dithered.
TEST_P(QualityFewColours, ComeOutExact) {
    const FewColoursCase& c = GetParam();
    std::mt19937 rng(unsigned(c.colours));
    std::set<TColor32> distinct;
    std::vector<TColor32> colours;
    while (int(colours.size()) < c.colours) {
        const TColor32 colour = rng() | 0xFF000000u;
        if (distinct.insert(colour).second) colours.push_back(colour);
    }
    TBitmap32 frame(61, 37);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            frame.SetPixelS(
                x, y,
                colours[c.scattered ? rng() % colours.size() : std::size_t(y * frame.Width() + x) % colours.size()]);

    const TPalette palette = BuildQualityPalette(frame);
    EXPECT_EQ(palette.size(), std::size_t(c.colours));
    const DecodedGif gif = RoundTrip({frame}, GifQuantizer::Quality);
    ASSERT_EQ(gif.Images.size(), 1u);
    EXPECT_EQ(MeanAbsError(gif.Images[0], frame), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Colours, QualityFewColours,
                         ::testing::Values(FewColoursCase{"One", 1, false}, FewColoursCase{"Two", 2, true},
                                           FewColoursCase{"Stripes100", 100, false},
                                           FewColoursCase{"Scattered256", 256, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Far more colours than the histogram holds exactly (noise in all 24 bits):
// it drops low bits until they fit, and the palette still has at most 256
// colours that every pixel's index points into.
TEST(QualityPalette, ManyColoursStillGiveAFullPalette) {
    TBitmap32 noise(400, 300);
    std::mt19937 rng(4);
    for (std::size_t i = 0; i < noise.PixelCount(); ++i) noise.Bits()[i] = rng() | 0xFF000000u;
    const TGifFrame frame = MakeGifFrame(noise, GifQuantizer::Quality);
    EXPECT_EQ(frame.PaletteSize, 256);
    for (const std::uint8_t index : frame.Pixels) ASSERT_LT(index, frame.PaletteSize);
    // Noise has no structure: the mean error is that of spreading 2^24
    // colours over 256, about a quarter of the range at worst.
    const DecodedGif gif = RoundTrip({noise}, GifQuantizer::Quality);
    EXPECT_LT(MeanAbsError(gif.Images.at(0), noise), 40.0);
}

// The palette is a function of the pixels alone: made on another thread
// (whose OpenMP settings start afresh), it is the same.
TEST(QualityPalette, SameOnAnyThread) {
    const TBitmap32 frame = BandedDisc(120, 90, 1);
    const TPalette here = BuildQualityPalette(frame);
    TPalette there;
    std::thread([&] { there = BuildQualityPalette(frame); }).join();
    EXPECT_EQ(here, there);
    EXPECT_GT(here.size(), 200u);
}

TEST(QualityPalette, EmptyFrameGivesEmptyPalette) {
    EXPECT_TRUE(BuildQualityPalette(TBitmap32()).empty());
    EXPECT_EQ(MakeGifFrame(TBitmap32(0, 5), GifQuantizer::Quality).PaletteSize, 0);
}

}  // namespace
}  // namespace quorvale::testing
