/*
 * Checks a 3 x 3 smoothing filter, with weights 1 2 1, 2 4 2, 1 2 1 over 16, on 32-bit bitmaps and
 * on rows of gray bytes. Expected pictures come from slow reference passes that work in place, row
 * by row and left to right. That order is part of the result, because a pixel reads neighbours
 * above and to its left that are already smoothed. The random tests use fixed seeds, so a failing
 * picture comes back on the next run. The last test ties the two forms together by giving both the
 * same gray picture.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ser/SmoothingFilter.h"
#include "ser/SmoothingWavefront.h"

namespace quorvale {
namespace {

// Alpha defaults to 0 so that the 255 the filter puts into interior pixels stands out from what
// was there before.
constexpr TColor32 Gray(unsigned v, unsigned alpha = 0) {
    return Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), std::uint8_t(alpha));
}

// The filter as written in floating point, one pixel at a time through the
// safe accessors: extended-precision weights, clamping, rounding half to even.
void ReferenceSmooth(TBitmap32& b) {
    // Sixteenths are exact in binary, so the sums carry no error and a tie is a true half.
    static const long double kernel[3][3] = {
        {1.0L / 16, 2.0L / 16, 1.0L / 16}, {2.0L / 16, 4.0L / 16, 2.0L / 16}, {1.0L / 16, 2.0L / 16, 1.0L / 16}};
    // The outermost rows and columns are left out because they lack a full set of neighbours; a
    // side below 3 gives no iterations at all.
    for (int y = 1; y < b.Height() - 1; ++y) {
        for (int x = 1; x < b.Width() - 1; ++x) {
            long double r = 0, g = 0, bl = 0;
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    // Reads the bitmap being written: the row above and the pixel to the left
                    // already hold smoothed values. Reading from a copy would give a different
                    // picture.
                    const TColor32 p = b.PixelS(x + j, y + i);
                    const long double k = kernel[i + 1][j + 1];
                    r += RedComponent(p) * k;
                    g += GreenComponent(p) * k;
                    bl += BlueComponent(p) * k;
                }
            }
            auto toByte = [](long double v) {
                if (v <= 0) v = 0;
                if (v >= 255) v = 255;
                return std::uint8_t(std::nearbyintl(v));  // default rounding: half to even
            };
            // The old alpha plays no part; an interior pixel always ends opaque.
            b.SetPixelS(x, y, Color32(toByte(r), toByte(g), toByte(bl), 255));
        }
    }
}

// Takes the values row by row from the top; there must be at least w * h of them.
TBitmap32 GrayImage(int w, int h, const std::vector<unsigned>& values) {
    TBitmap32 b(w, h);
    for (int i = 0; i < w * h; ++i) b.Bits()[i] = Gray(values[std::size_t(i)]);
    return b;
}

TEST(SmoothingFilter, CentreRoundsHalvesToEven) {
    // Only the top-left corner is lit: the centre is corner / 16.
    const struct {
        // Corner 8 gives 0.5 and rounds to 0, 24 gives 1.5 and rounds to 2, 40 gives 2.5 and
        // rounds to 2, 56 gives 3.5 and rounds to 4. The other two are no ties: 9 / 16 is just
        // over a half, 255 / 16 just under 16.
        unsigned corner;
        unsigned centre;
    } cases[] = {{8, 0}, {24, 2}, {40, 2}, {56, 4}, {9, 1}, {255, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE("corner " + std::to_string(c.corner));
        TBitmap32 b = GrayImage(3, 3, {c.corner, 0, 0, 0, 0, 0, 0, 0, 0});
        TBitmap32 before = b;
        SmoothBitmap(b);
        EXPECT_EQ(b.PixelS(1, 1), Gray(c.centre, 255));
        // With the centre put back, comparing whole bitmaps tests the border alone, alpha
        // included.
        b.SetPixelS(1, 1, before.PixelS(1, 1));
        EXPECT_EQ(b, before) << "a border pixel changed";
    }
}

TEST(SmoothingFilter, ReadsPixelsItHasAlreadyWritten) {
    TBitmap32 b = GrayImage(4, 3, {0, 0, 0, 0, 0, 160, 0, 0, 0, 0, 0, 0});
    SmoothBitmap(b);
    // The pixel's own weight is 4, so 160 * 4 / 16 = 40.
    EXPECT_EQ(b.PixelS(1, 1), Gray(40, 255));
    EXPECT_EQ(b.PixelS(2, 1), Gray(5, 255));  // from the new 40, not the old 160 (which would give 20)
}

TEST(SmoothingFilter, UniformImagesKeepTheirColourAndGainOpaqueInterior) {
    // The weights add up to 16, so a uniform colour must come back exactly. Unequal channels would
    // reveal a mix-up between them, and the different alphas show that only the interior is made
    // opaque.
    const TColor32 colours[] = {Color32(200, 100, 0, 0), Gray(0), Gray(255, 17), Color32(1, 254, 128, 255)};
    for (const TColor32 colour : colours) {
        SCOPED_TRACE(colour);
        TBitmap32 b(5, 4);
        b.Clear(colour);
        SmoothBitmap(b);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool border = x == 0 || y == 0 || x == 4 || y == 3;
                const TColor32 expected = border ? colour : (colour | 0xFF000000u);
                EXPECT_EQ(b.PixelS(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(SmoothingFilter, LeavesBitmapsUnderThreeByThreeAlone) {
    std::mt19937 random(7);
    // Each size has a side below 3, so no pixel has all eight neighbours and even the alpha must
    // stay as it was.
    const struct { int w, h; } sizes[] = {{0, 0}, {1, 1}, {2, 5}, {5, 2}, {2, 2}, {1, 9}, {9, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        TBitmap32 b(s.w, s.h);
        for (std::size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = random();
        const TBitmap32 before = b;
        SmoothBitmap(b);
        EXPECT_EQ(b, before);
    }
}

TEST(SmoothingFilter, MatchesThePlainFloatingPointPass) {
    // Gray pixels have equal channels but random alpha. The specks, about one pixel in 23, break
    // up runs of gray, so a filter that treats gray apart has to cope with both in one picture.
    enum class Content { Colour, Gray, GrayWithColourSpecks };
    std::mt19937 random(2024);
    const struct {
        int w, h;
        Content content;
    } cases[] = {
        {3, 3, Content::Colour},
        {7, 5, Content::Colour},
        {64, 33, Content::Colour},
        {4, 6, Content::Colour},
        {3, 10, Content::Gray},
        {5, 64, Content::Gray},
        {129, 17, Content::Gray},
        {6, 7, Content::Gray},
        {40, 30, Content::GrayWithColourSpecks},
        {3, 9, Content::GrayWithColourSpecks},
        {4, 8, Content::Gray},
        {5, 9, Content::Gray},
        {4, 12, Content::GrayWithColourSpecks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " content " + std::to_string(int(c.content)));
        for (int trial = 0; trial < 20; ++trial) {
            TBitmap32 b(c.w, c.h);
            for (std::size_t i = 0; i < b.PixelCount(); ++i) {
                const TColor32 v = random();
                const bool colour =
                    c.content == Content::Colour || (c.content == Content::GrayWithColourSpecks && random() % 23 == 0);
                // One random word serves either way: as a whole pixel, or with its low byte as the
                // gray level and its high byte as alpha.
                b.Bits()[i] = colour ? v : Gray(v & 0xFF, v >> 24);
            }
            TBitmap32 expected = b;
            ReferenceSmooth(expected);
            SmoothBitmap(b);
            ASSERT_EQ(b, expected) << "trial " << trial;
        }
    }
}

TEST(SmoothingFilter, ExtremeNeighbourhoodsStayInRange) {
    // Saturated channels push every lane to its largest sum.
    TBitmap32 b(6, 6);
    // A chequerboard of opaque white and black. At (1, 1), a black pixel, the four white side
    // neighbours give 8 * 255 / 16 = 127.5, which rounds to the even 128.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) b.SetPixelS(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    TBitmap32 expected = b;
    ReferenceSmooth(expected);
    SmoothBitmap(b);
    EXPECT_EQ(b, expected);
    // The largest possible sum, 16 * 255 = 4080, must give exactly 255 without wrapping, and the
    // alpha of 0 must become 255.
    TBitmap32 white(4, 4);
    white.Clear(0x00FFFFFFu);
    SmoothBitmap(white);
    EXPECT_EQ(white.PixelS(1, 2), 0xFFFFFFFFu);
}

// A gray picture whose rows have random bytes in the margins the filter may
// touch, so that a margin read into a result, or not written back as it
// was, shows.
class MarginedGray {
public:
    // Rows lie end to end, each with its own margins, so the bytes after one row's margin belong
    // to the next row. Everything starts random, samples and margins alike.
    MarginedGray(int w, int h, std::mt19937& random)
        : w_(w),
          h_(h),
          stride_(std::size_t(kSmoothMarginBefore + w + kSmoothMarginAfter)),
          bytes_(stride_ * std::size_t(h)) {
        for (std::uint8_t& b : bytes_) b = std::uint8_t(random());
    }
    // Points at the first sample, not at the margin before it. The buffer is never resized, so the
    // pointer stays good as long as the object lives.
    std::uint8_t* Row(int y) { return bytes_.data() + std::size_t(y) * stride_ + kSmoothMarginBefore; }
    // Packs the samples without margins into w * h bytes, the layout ReferenceGraySmooth works on.
    std::vector<std::uint8_t> Samples() {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < h_; ++y) samples.insert(samples.end(), Row(y), Row(y) + w_);
        return samples;
    }
    std::vector<std::uint8_t> Margins() {
        std::vector<std::uint8_t> margins;
        for (int y = 0; y < h_; ++y) {
            margins.insert(margins.end(), Row(y) - kSmoothMarginBefore, Row(y));
            margins.insert(margins.end(), Row(y) + w_, Row(y) + w_ + kSmoothMarginAfter);
        }
        return margins;
    }
    // Rows 1 ... h - 2 in pieces of `piece` rows, from the top.
    void Smooth(int piece, wavefront::Vectors vectors) {
        // Each call gets the pointers from the row above its piece on. Pieces must run from the
        // top down, since a piece reads the last row of the one before it already smoothed. With
        // 40 rows and pieces of 14, the calls cover 14, 14 and 10 rows; with fewer than 3 rows
        // there is no call.
        std::vector<std::uint8_t*> rows;
        for (int y = 0; y < h_; ++y) rows.push_back(Row(y));
        for (int first = 1; first < h_ - 1; first += piece)
            wavefront::SmoothGrayRows(vectors, rows.data() + first - 1, std::min(piece, h_ - 1 - first), w_);
    }

private:
    int w_, h_;
    // Must stay declared before bytes_, whose size is computed from it during construction.
    std::size_t stride_;
    std::vector<std::uint8_t> bytes_;
};

// The filter in its exact integer form, one pixel after the other.
void ReferenceGraySmooth(std::vector<std::uint8_t>& p, int w, int h) {
    static const int kernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            int n = 0;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) n += kernel[i + 1][j + 1] * p[std::size_t((y + i) * w + x + j)];
            // Rounds half to even without floating point: n = 24 gives q = 1, r = 8 and goes up to
            // 2, while n = 40 gives q = 2, r = 8 and stays 2. The largest n, 4080, leaves no
            // remainder, so the result never passes 255.
            const int q = n / 16, r = n % 16;
            p[std::size_t(y * w + x)] = std::uint8_t(r > 8 || (r == 8 && q % 2 == 1) ? q + 1 : q);
        }
    }
}

// A piece may be larger than the picture has rows to smooth; Smooth cuts it to what is left.
struct GrayCase {
    int w, h;
    int piece;  // rows per call
    int trials;
};

class GraySmoothing : public ::testing::TestWithParam<std::tuple<GrayCase, wavefront::Vectors>> {};

TEST_P(GraySmoothing, MatchesThePixelByPixelPass) {
    const auto [c, vectors] = GetParam();
    if (!wavefront::Available(vectors)) GTEST_SKIP() << "the processor lacks these vectors";
    // The seed leaves out the vector width, so both widths are tested on the same pictures.
    std::mt19937 random(unsigned(c.w * 7919 + c.h * 31 + c.piece));
    // Every third trial uses the extremes, so a case with fewer than three trials sees noise only.
    for (int trial = 0; trial < c.trials; ++trial) {
        MarginedGray picture(c.w, c.h, random);
        // Noise, or the extremes 0 and 255, which give the largest sums.
        if (trial % 3 == 2)
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) picture.Row(y)[x] = random() % 2 ? 255 : 0;
        // The samples and margins must be taken before Smooth, which overwrites the picture in
        // place.
        std::vector<std::uint8_t> expected = picture.Samples();
        ReferenceGraySmooth(expected, c.w, c.h);
        const std::vector<std::uint8_t> margins = picture.Margins();
        picture.Smooth(c.piece, vectors);
        ASSERT_EQ(picture.Samples(), expected) << "trial " << trial;
        ASSERT_EQ(picture.Margins(), margins) << "trial " << trial;
    }
}

// Runs every size with both vector widths, 16 x 2 = 32 tests. The first three sizes have a side
// below 3 and must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GraySmoothing,
    ::testing::Combine(::testing::Values(GrayCase{1, 1, 1, 3}, GrayCase{2, 7, 5, 3}, GrayCase{7, 2, 1, 3},
                                         GrayCase{3, 3, 1, 20}, GrayCase{3, 40, 14, 10}, GrayCase{40, 3, 1, 10},
                                         GrayCase{4, 17, 15, 10}, GrayCase{5, 31, 1, 10}, GrayCase{17, 5, 3, 10},
                                         GrayCase{31, 29, 29, 10}, GrayCase{33, 16, 14, 10}, GrayCase{35, 64, 5, 10},
                                         GrayCase{63, 20, 7, 10}, GrayCase{101, 47, 100, 10}, GrayCase{640, 480, 16, 2},
                                         GrayCase{4096, 3000, 14, 1}),
                       ::testing::Values(wavefront::Vectors::Bytes16, wavefront::Vectors::Bytes32)));

TEST(GraySmoothing, GivesWhatTheBitmapFilterGivesForGrayPixels) {
    std::mt19937 random(5);
    MarginedGray picture(23, 19, random);
    TBitmap32 bitmap(23, 19);
    // The bitmap is filled before either filter runs, so both start from the same samples.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x) bitmap.SetPixelS(x, y, Gray(picture.Row(y)[x]));
    std::vector<std::uint8_t*> rows;
    for (int y = 0; y < 19; ++y) rows.push_back(picture.Row(y));
    // The count is of rows to smooth, 19 - 2 = 17, while the pointers start at the row above the
    // first of them.
    SmoothGrayRows(rows.data(), 17, 23);
    SmoothBitmap(bitmap);
    // Compares the borders too, which both forms must leave alone. One channel is enough, since
    // the pixels are gray.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(BlueComponent(bitmap.PixelS(x, y)), picture.Row(y)[x]) << x << "," << y;
}

}  // namespace
}  // namespace quorvale
