// The frame decoder and the capture around it: every colour id, depth and
// byte order against the picture computed here, demosaicing of flat colour
// fields, stretching, cut-short files, and what SerCapture tells of a file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "ser/SerCapture.h"
#include "ser/SerFrameDecoder.h"

namespace quorvale {
namespace {

using testing::ErrorOf;
using testing::SampleBytes;
using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TempFolder;
using testing::TestName;
using testing::TrailerBytes;
using testing::WriteWholeFile;

constexpr std::int32_t kMono = 0, kRggb = 8, kGrbg = 9, kGbrg = 10, kBggr = 11, kCyym = 16, kRgb = 100, kBgr = 101;

// A sample of depth `depth` as 8 bits: 0 ... 2^depth - 1 onto 0 ... 255,
// rounded, and white above.
int Expected8(int v, int white) {
    return v >= white ? 255 : int(std::lround(v * 255.0 / white));
}

// The colour (0 red, 1 green, 2 blue) of Bayer site (x, y).
int SiteColour(std::int32_t id, int x, int y) {
    static const char* const kPatterns[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    const char c = kPatterns[id - kRggb][(y % 2) * 2 + x % 2];
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

std::vector<int> ChannelsOf(const FrameImage& image, int x, int y) {
    const auto at = (std::size_t(y) * std::size_t(image.Width) + std::size_t(x)) * std::size_t(image.Channels);
    return std::vector<int>(image.Samples.begin() + std::ptrdiff_t(at),
                            image.Samples.begin() + std::ptrdiff_t(at) + image.Channels);
}

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    std::string Write(const std::string& bytes, const std::string& name = "capture.ser") {
        const std::string path = folder.Path(name);
        WriteWholeFile(path, bytes);
        return path;
    }

    TempFolder folder;
};

// ---- Every colour id x depth x byte order --------------------------------------

struct LayoutCase {
    std::int32_t id;
    int depth;
    bool bigEndian;
};

std::string CaseName(const LayoutCase& c) {
    return "id" + std::to_string(c.id) + "_depth" + std::to_string(c.depth) + (c.bigEndian ? "_big" : "_little");
}

class DecoderLayouts : public ::testing::TestWithParam<LayoutCase> {
protected:
    TempFolder folder;
};

// Frame 1 of three, 5 x 4 pixels (an odd width: a Bayer row ends on its
// first colour), each frame with other samples; some samples lie above
// 2^depth - 1 where the storage allows it.
TEST_P(DecoderLayouts, GiveThePictureTheSamplesDescribe) {
    const LayoutCase c = GetParam();
    ASSERT_TRUE(folder.Valid());
    constexpr int kWidth = 5, kHeight = 4;
    const int white = (1 << c.depth) - 1;
    const int storable = c.depth <= 8 ? 255 : 65535;
    const int perPixel = c.id == kRgb || c.id == kBgr ? 3 : 1;
    std::vector<std::vector<int>> frames(3);
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (int i = 0; i < kWidth * kHeight * perPixel; ++i)
            frames[f].push_back(int((std::uint32_t(i + 1) * 2654435761u >> 9) %
                                    std::uint32_t(std::min(storable, white + white / 4) + 1)) ^
                                int(f));
    std::string data;
    for (const auto& frame : frames) data += SampleBytes(frame, c.depth, c.bigEndian);
    const std::string path = folder.Path("capture.ser");
    WriteWholeFile(path, SerBytes({kWidth, kHeight, c.depth, c.id, c.bigEndian ? 1 : 0, 3}, data));

    const SerCapture capture(path);
    const FrameImage image = capture.DecodeFrame(1);
    TBitmap32 bitmap;
    capture.DecodeFrame(1, {}, bitmap);
    ASSERT_EQ(image.Width, kWidth);
    ASSERT_EQ(image.Height, kHeight);
    const bool bayer = c.id >= kRggb && c.id <= kBggr;
    ASSERT_EQ(image.Channels, bayer || perPixel == 3 ? 3 : 1);
    const std::vector<int>& s = frames[1];
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t(y * kWidth + x);
            const std::vector<int> got = ChannelsOf(image, x, y);
            if (perPixel == 3) {
                const int r = c.id == kRgb ? 0 : 2, b = 2 - r;
                EXPECT_EQ(got,
                          (std::vector<int>{Expected8(s[3 * i + std::size_t(r)], white), Expected8(s[3 * i + 1], white),
                                            Expected8(s[3 * i + std::size_t(b)], white)}))
                    << "pixel " << x << ", " << y;
            } else if (bayer) {
                // Each pixel keeps its own sample in its own colour.
                EXPECT_EQ(got[std::size_t(SiteColour(c.id, x, y))], Expected8(s[i], white))
                    << "pixel " << x << ", " << y;
            } else {
                EXPECT_EQ(got, std::vector<int>{Expected8(s[i], white)}) << "pixel " << x << ", " << y;
            }
            // The bitmap holds the same picture (gray as red = green = blue).
            const TColor32 p = bitmap.PixelS(x, y);
            const std::vector<int> rgb = image.Channels == 3 ? got : std::vector<int>{got[0], got[0], got[0]};
            EXPECT_EQ((std::vector<int>{RedComponent(p), GreenComponent(p), BlueComponent(p)}), rgb);
            EXPECT_EQ(AlphaComponent(p), 0);
        }
    }
}

std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    for (const std::int32_t id : {kMono, kRggb, kGrbg, kGbrg, kBggr, kCyym, kRgb, kBgr, std::int32_t(42)})
        for (const int depth : {1, 5, 8, 9, 12, 16})
            for (const bool bigEndian : {false, true}) cases.push_back({id, depth, bigEndian});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Captures, DecoderLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return CaseName(info.param); });

// ---- Demosaicing ------------------------------------------------------------------

class FlatField : public ::testing::TestWithParam<std::int32_t> {
protected:
    TempFolder folder;
};

// A flat field stays that colour: inside by the kernels' design, at the
// edges because mirroring keeps every site's colour.
TEST_P(FlatField, DemosaicsToItsColourEverywhere) {
    const std::int32_t id = GetParam();
    ASSERT_TRUE(folder.Valid());
    constexpr int kWidth = 9, kHeight = 6;
    const int rgb[3] = {1000, 2500, 4000};
    std::vector<int> samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) samples.push_back(rgb[SiteColour(id, x, y)]);
    const std::string path = folder.Path("flat.ser");
    WriteWholeFile(path, SerBytes({kWidth, kHeight, 12, id}, SampleBytes(samples, 12)));
    const FrameImage image = SerCapture(path).DecodeFrame(0);
    const std::vector<int> expected{Expected8(rgb[0], 4095), Expected8(rgb[1], 4095), Expected8(rgb[2], 4095)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(ChannelsOf(image, x, y), expected) << "pixel " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Phases, FlatField, ::testing::Values(kRggb, kGrbg, kGbrg, kBggr),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

// Every level a sample can have, in a mono frame and at every Bayer site
// (whose own colour keeps it): the level round(v * 255 / white), at each
// depth's white (some of which the decoder maps with a narrower multiply)
// and at stretched whites.
TEST_F(DecoderTest, EverySampleLevelKeepsItsOwnValue) {
    constexpr int kSide = 256;  // 65536 samples
    struct Case {
        int depth, white;  // the sample values run through 0 ... white
        bool stretch;
    };
    for (const Case c : {Case{16, 65535, false}, Case{12, 65535, false}, Case{14, 16383, false}, Case{10, 1023, false},
                         Case{9, 511, false}, Case{8, 255, false}, Case{3, 7, false}, Case{16, 50001, true},
                         Case{16, 4095, true}, Case{8, 200, true}}) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", white " + std::to_string(c.white) +
                     (c.stretch ? ", stretched" : ""));
        const int samples = c.depth > 8 ? kSide * kSide : 16 * kSide;
        std::vector<int> values;
        for (int i = 0; i < samples; ++i) values.push_back(int(std::int64_t(i) * c.white / (samples - 1)));
        const int width = c.depth > 8 ? kSide : 64;
        const int height = samples / width;
        const int white = c.stretch ? c.white : (1 << c.depth) - 1;
        for (const std::int32_t id : {kGbrg, kMono}) {
            const std::string path = Write(SerBytes({width, height, c.depth, id}, SampleBytes(values, c.depth)));
            const FrameImage image = SerCapture(path).DecodeFrame(0, {.Stretch = c.stretch});
            for (int i = 0; i < samples; ++i) {
                const int x = i % width, y = i / width;
                ASSERT_EQ(ChannelsOf(image, x, y)[id == kMono ? 0 : std::size_t(SiteColour(id, x, y))],
                          Expected8(values[std::size_t(i)], white))
                    << "sample " << values[std::size_t(i)] << " of colour id " << id;
            }
        }
    }
}

TEST_F(DecoderTest, AnEdgeKeepsItsSharpnessInGreen) {
    // Left half dark, right half bright, in every colour: the green the
    // kernels make at red and blue sites follows the edge, where a mean of
    // the four green neighbours would smear it over two columns.
    constexpr int kWidth = 8, kHeight = 8;
    std::vector<int> samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) samples.push_back(x < 4 ? 20 : 200);
    const FrameImage image =
        SerCapture(Write(SerBytes({kWidth, kHeight, 8, kRggb}, SampleBytes(samples, 8)))).DecodeFrame(0);
    for (int y = 2; y < 6; ++y) {
        EXPECT_EQ(ChannelsOf(image, 1, y)[1], 20);  // two columns from the edge: untouched
        EXPECT_EQ(ChannelsOf(image, 6, y)[1], 200);
        EXPECT_LT(ChannelsOf(image, 3, y)[1], 110);  // on the edge's dark side
        EXPECT_GT(ChannelsOf(image, 4, y)[1], 110);  // and its bright side
    }
}

TEST_F(DecoderTest, BayerWithoutAWholeCellIsGray) {
    const FrameImage image =
        SerCapture(Write(SerBytes({1, 4, 8, kRggb}, SampleBytes({10, 20, 40, 0}, 8)))).DecodeFrame(0);
    EXPECT_EQ(image.Channels, 1);
    EXPECT_EQ(image.Samples, (std::vector<std::uint8_t>{10, 20, 40, 0}));
}

// ---- Stretching -------------------------------------------------------------------

TEST_F(DecoderTest, StretchMakesTheBrightestSampleWhiteWithOneFactor) {
    // 12-bit data in the low bits of 16-bit words looks black unstretched.
    const std::string mono = Write(SerBytes({3, 1, 16, kMono}, SampleBytes({4095, 2048, 0}, 16)), "lsb.ser");
    EXPECT_EQ(SerCapture(mono).DecodeFrame(0).Samples, (std::vector<std::uint8_t>{16, 8, 0}));
    EXPECT_EQ(SerCapture(mono).DecodeFrame(0, {.Stretch = true}).Samples, (std::vector<std::uint8_t>{255, 128, 0}));

    // Green stays half of red.
    const std::string rgb = Write(SerBytes({1, 1, 8, kRgb}, SampleBytes({200, 100, 0}, 8)), "rgb.ser");
    EXPECT_EQ(SerCapture(rgb).DecodeFrame(0, {.Stretch = true}).Samples, (std::vector<std::uint8_t>{255, 128, 0}));

    // A Bayer frame's brightest sample is white, whatever its colour.
    std::vector<int> cells;
    for (int i = 0; i < 16; ++i) cells.push_back(i % 2 == 0 ? 3000 : 1000);
    const std::string bayer = Write(SerBytes({4, 4, 16, kRggb}, SampleBytes(cells, 16)), "bayer.ser");
    EXPECT_EQ(ChannelsOf(SerCapture(bayer).DecodeFrame(0, {.Stretch = true}), 0, 0)[0], 255);

    const std::string black = Write(SerBytes({2, 1, 16, kMono}, SampleBytes({0, 0}, 16)), "black.ser");
    EXPECT_EQ(SerCapture(black).DecodeFrame(0, {.Stretch = true}).Samples, (std::vector<std::uint8_t>{0, 0}));
}

// ---- Cut short and out of range -----------------------------------------------------

TEST_F(DecoderTest, SamplesTheFileLacksAreBlack) {
    // 6 x 4 Bayer, bright everywhere, the file ending after 10 samples: the
    // pixels without a sample are black, not made up from their neighbours.
    const std::string path =
        Write(SerBytes({6, 4, 8, kRggb, 0, 2}, SampleBytes(std::vector<int>(10, 200), 8)), "cut-in-frame.ser");
    const SerCapture capture(path);
    EXPECT_EQ(capture.FramesPresent(), 0);
    EXPECT_TRUE(capture.CutShort());
    const FrameImage first = capture.DecodeFrame(0);
    for (int i = 0; i < 24; ++i) {
        const std::vector<int> pixel = ChannelsOf(first, i % 6, i / 6);
        if (i < 10)
            EXPECT_EQ(pixel[std::size_t(SiteColour(kRggb, i % 6, i / 6))], 200) << i;
        else
            EXPECT_EQ(pixel, (std::vector<int>{0, 0, 0})) << i;
    }
    // Frame 2 is not in the file at all.
    EXPECT_EQ(capture.DecodeFrame(1).Samples, std::vector<std::uint8_t>(72, 0));

    // A 16-bit word cut in half is a missing sample.
    const std::string half = Write(SerBytes({2, 1, 16, kMono}, SampleBytes({65535}, 16) + "\xFF"), "half.ser");
    EXPECT_EQ(SerCapture(half).DecodeFrame(0).Samples, (std::vector<std::uint8_t>{255, 0}));
}

TEST_F(DecoderTest, OnlyDeclaredFramesMayBeAskedFor) {
    const SerCapture three(Write(SerBytes({2, 2, 8, kMono, 0, 3}, std::string(12, '\x40'))));
    EXPECT_EQ(three.DecodeFrame(2).Samples, std::vector<std::uint8_t>(4, 0x40));
    try {
        three.DecodeFrame(3);
        ADD_FAILURE() << "frame 4 of 3 decoded";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), three.Path() + ": there is no frame 4 (it declares 3)");
    }
    EXPECT_THROW(three.DecodeFrame(-1), std::out_of_range);
    // Frame 1 of a capture that declares none, as the previews read it.
    const SerCapture none(Write(SerBytes({2, 2, 8, kMono, 0, 0}, std::string(4, '\x10')), "none.ser"));
    EXPECT_EQ(none.DecodeFrame(0).Samples, std::vector<std::uint8_t>(4, 0x10));
}

TEST_F(DecoderTest, LenientDecodingOfDepthsItCannotRead) {
    // The previews' reader does not check the depth: 32 bits give black.
    const std::string path = Write(SerBytes({3, 2, 32, kRggb}, std::string(24, '\x7F')));
    ReadOnlyFile file(path);
    const SerHeader header = ReadSerHeader(file);
    FrameImage image;
    DecodeSerFrame(file, header, 0, {}, image);
    EXPECT_EQ(image.Channels, 3);
    EXPECT_EQ(image.Samples, std::vector<std::uint8_t>(18, 0));
}

TEST_F(DecoderTest, AFrameAboveThePixelCapIsRefusedBeforeAnything) {
    const std::string path = Write(SerBytes({65536, 65536, 16, kRggb}), "huge.ser");
    EXPECT_EQ(ErrorOf([&] { SerCapture(path).DecodeFrame(0); }),
              path + ": the image is too large (65536 x 65536 pixels, more than 268435456)");
}

// ---- What a capture holds -------------------------------------------------------------

TEST_F(DecoderTest, TimestampsWhenTheTrailerIsWhole) {
    const std::vector<std::int64_t> stamps{100, 200, 300};
    const std::string frames(3 * 4, '\0');
    const SerCapture whole(Write(SerBytes({2, 2, 8, kMono, 0, 3}, frames + TrailerBytes(stamps)), "whole.ser"));
    EXPECT_EQ(whole.FramesPresent(), 3);
    EXPECT_FALSE(whole.CutShort());
    EXPECT_TRUE(whole.HasTimestamps());
    EXPECT_EQ(whole.Timestamps(0, 10), stamps);
    EXPECT_EQ(whole.Timestamps(1, 1), std::vector<std::int64_t>{200});
    EXPECT_EQ(whole.Timestamps(3, 1), std::vector<std::int64_t>{});

    const std::string partial = frames + TrailerBytes(stamps).substr(0, 20);
    const SerCapture cut(Write(SerBytes({2, 2, 8, kMono, 0, 3}, partial), "partial.ser"));
    EXPECT_FALSE(cut.HasTimestamps());
    EXPECT_TRUE(cut.Timestamps(0, 3).empty());
    // More bytes than frames: never more frames present than declared.
    EXPECT_EQ(cut.FramesPresent(), 3);
}

TEST_F(DecoderTest, OpeningRefusesWhatIsNoCapture) {
    const std::string path = Write("\xAC\xED\x00\x05", "java.ser");
    EXPECT_EQ(ErrorOf([&] { SerCapture{path}; }),
              path + ": not a SER file (it does not start with \"LUCAM-RECORDER\")");
}

}  // namespace
}  // namespace quorvale
