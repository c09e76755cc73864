// The reduced frame: width div N x height div N, the whole image resampled
// at the exact ratio of the sizes, each output pixel a copy of one source
// pixel.

#include <gtest/gtest.h>

#include "gif/PointSample.h"

namespace quorvale {
namespace {

// A bitmap whose pixel encodes its own position.
TBitmap32 Positions(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixelS(x, y, Color32(std::uint8_t(x), std::uint8_t(y), 0));
    return b;
}

struct ReduceCase {
    const char* name;
    int width, height, divisor;
    int outWidth, outHeight;
    std::vector<int> columns;  // source column of each output column
};

class Reduce : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(Reduce, SizeAndSampledColumns) {
    const auto& c = GetParam();
    const TBitmap32 out = ReduceByDivisor(Positions(c.width, c.height), c.divisor);
    ASSERT_EQ(out.Width(), c.outWidth);
    ASSERT_EQ(out.Height(), c.outHeight);
    for (std::size_t x = 0; x < c.columns.size(); ++x)
        for (int y = 0; y < out.Height(); ++y) EXPECT_EQ(RedComponent(out.PixelS(int(x), y)), c.columns[x]) << x;
}

INSTANTIATE_TEST_SUITE_P(Cases, Reduce,
                         ::testing::Values(ReduceCase{"DivisorOne", 5, 2, 1, 5, 2, {0, 1, 2, 3, 4}},
                                           ReduceCase{"Even", 8, 4, 2, 4, 2, {1, 3, 5, 7}},
                                           // 10 / 3 -> 3 columns over the whole width (centres 1.67, 5, 8.33);
                                           // stepping by 3 would have cropped column 9 off (1, 4, 7).
                                           ReduceCase{"ExactRatioNotDivisor", 10, 10, 3, 3, 3, {1, 5, 8}},
                                           ReduceCase{"Odd", 7, 3, 2, 3, 1, {1, 3, 5}},
                                           ReduceCase{"Export1001x751", 1001, 751, 4, 250, 187, {2}},
                                           ReduceCase{"NarrowerThanDivisor", 9, 40, 10, 0, 4, {}},
                                           ReduceCase{"Empty", 0, 0, 3, 0, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last output row and column come from the last source row and column
// band: the image is never cropped at the bottom-right.
TEST(Reduce, CornersComeFromTheCorners) {
    const TBitmap32 out = ReduceByDivisor(Positions(203, 101), 4);
    ASSERT_EQ(out.Width(), 50);
    ASSERT_EQ(out.Height(), 25);
    EXPECT_GE(RedComponent(out.PixelS(49, 24)), 199);
    EXPECT_GE(GreenComponent(out.PixelS(49, 24)), 97);
    EXPECT_LE(RedComponent(out.PixelS(0, 0)), 3);
}

TEST(Reduce, DivisorBelowOneIsRefused) {
    EXPECT_THROW(ReduceByDivisor(Positions(4, 4), 0), std::invalid_argument);
    EXPECT_THROW(ReduceByDivisor(Positions(4, 4), -2), std::invalid_argument);
}

}  // namespace
}  // namespace quorvale
