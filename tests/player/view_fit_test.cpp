/*
 * Checks how an image is placed in the player's window: first the area left beside the scroll
 * bars, then the rectangle the image fills in it. A table of image sizes runs against one fixed
 * area of 1000 by 600, and separate tests cover the strips and empty input.
 */
#include "player/ViewFit.h"

#include <ostream>

#include <gtest/gtest.h>

namespace quorvale {

// Lets a failed comparison print the rectangle as text. It sits in the type's own namespace
// because GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const DrawRect& r) {
    return os << r.Width << "x" << r.Height << " at " << r.X << "," << r.Y;
}

namespace {

struct FitCase {
    int imageWidth, imageHeight;
    DrawRect expected;
};

class FitInThousandBySixHundred : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitInThousandBySixHundred, ShrinksKeepingAspectAndCentres) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitImage({1000, 600}, c.imageWidth, c.imageHeight), c.expected) << c.imageWidth << "x" << c.imageHeight;
}

// For 2000x1000 the smaller of 1000/2000 and 600/1000 is 0.5, giving 1000x500 and a top offset of
// (600 - 500) / 2 = 50.
INSTANTIATE_TEST_SUITE_P(Cases, FitInThousandBySixHundred,
                         ::testing::Values(FitCase{640, 480, {180, 60, 640, 480}},   // fits: own size, centred
                                           FitCase{1000, 600, {0, 0, 1000, 600}},    // exactly the area
                                           FitCase{100, 100, {450, 250, 100, 100}},  // never enlarged
                                           FitCase{2000, 1000, {0, 50, 1000, 500}},  // width limits
                                           FitCase{800, 1200, {300, 0, 400, 600}},   // height limits
                                           FitCase{1001, 300, {0, 150, 1000, 300}},  // 299.7 rounds to 300
                                           FitCase{1000, 601, {1, 0, 998, 600}},     // 998.3; offset 1
                                           FitCase{999, 600, {0, 0, 999, 600}},      // offset 0.5 rounds to even 0
                                           FitCase{997, 600, {2, 0, 997, 600}},      // offset 1.5 rounds to even 2
                                           FitCase{3000, 1800, {0, 0, 1000, 600}},   // same ratio: fills the area
                                           FitCase{100000, 1, {0, 300, 1000, 1}}));  // a sliver keeps one pixel

TEST(ViewFitTest, ImageAreaLeavesTheScrollBarStrips) {
    // Each strip takes 17 pixels: 1026 - 17 = 1009 and 610 - 17 = 593. A negative result becomes
    // 0.
    EXPECT_EQ(ImageAreaOf(1026, 610), (AreaSize{1009, 593}));
    EXPECT_EQ(ImageAreaOf(1017, 617), (AreaSize{1000, 600}));
    EXPECT_EQ(ImageAreaOf(10, 30), (AreaSize{0, 13}));  // narrower than a strip
}

TEST(ViewFitTest, NothingToDrawGivesAnEmptyRectangle) {
    EXPECT_EQ(FitImage({0, 600}, 640, 480), DrawRect{});
    EXPECT_EQ(FitImage({1000, 600}, 0, 480), DrawRect{});
}

}  // namespace
}  // namespace quorvale
