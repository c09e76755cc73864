// The one area shrink of thumbnails and report pictures: each output value
// is the mean of the pixels it covers, rounded half up, after the stretch
// that makes `white` 255. A report's picture keeps its levels (white 255),
// a thumbnail stretches to its brightest sample: the only difference.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "../support/TestAids.h"
#include "ser/AreaShrink.h"

namespace quorvale {
namespace {

using testing::TestName;

struct ShrinkCase {
    int width, height, channels, side;
};

// An 8-bit picture whose levels make every area's mean a fraction.
std::vector<std::uint8_t> Levels(const ShrinkCase& c, int top) {
    std::vector<std::uint8_t> levels(std::size_t(c.width) * std::size_t(c.height) * std::size_t(c.channels));
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = std::uint8_t((i * 37 + i / 7) % std::size_t(top + 1));
    return levels;
}

Thumbnail Shrink(const ShrinkCase& c, const std::vector<std::uint8_t>& levels, bool stretch) {
    ShrinkLayout layout;
    layout.SamplesPerUnit = layout.Channels = c.channels;
    layout.UnitChannels[0] = {0, 1, 2};
    layout.GridWidth = c.width;
    layout.GridHeight = c.height;
    AreaShrink shrink(layout, FitThumbnail(c.width, c.height, c.side), c.width,
                      stretch ? std::nullopt : std::optional<std::uint32_t>(255));
    const std::size_t row = std::size_t(c.width) * std::size_t(c.channels);
    for (int y = 0; y < c.height; ++y) shrink.AddRow(y, 0, c.width, levels.data() + std::size_t(y) * row);
    return shrink.Finish();
}

// Output value (ox, oy, k) from first principles: the box's sum over its
// count, times 255 / white, rounded half up.
std::uint8_t Expected(const ShrinkCase& c, const std::vector<std::uint8_t>& levels, ThumbnailSize size, int ox, int oy,
                      int k, std::uint64_t white) {
    const int x0 = ox * c.width / size.Width, x1 = (ox + 1) * c.width / size.Width;
    const int y0 = oy * c.height / size.Height, y1 = (oy + 1) * c.height / size.Height;
    std::uint64_t sum = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += levels[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * std::size_t(c.channels) +
                          std::size_t(k)];
    return std::uint8_t((2 * sum * 255 + n * white) / (2 * n * white));
}

class AreaShrinkOf : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(AreaShrinkOf, KeepsOrStretchesTheRoundedMeans) {
    const ShrinkCase& c = GetParam();
    const ThumbnailSize size = FitThumbnail(c.width, c.height, c.side);
    // Levels up to 100: kept, they stay so; stretched, the brightest becomes 255.
    const std::vector<std::uint8_t> levels = Levels(c, 100);
    const std::uint8_t brightest = *std::max_element(levels.begin(), levels.end());
    const Thumbnail kept = Shrink(c, levels, false), stretched = Shrink(c, levels, true);
    ASSERT_EQ(kept.Width, size.Width);
    ASSERT_EQ(kept.Height, size.Height);
    ASSERT_EQ(kept.Channels, c.channels);
    bool differ = false;
    std::size_t i = 0;
    for (int oy = 0; oy < size.Height; ++oy)
        for (int ox = 0; ox < size.Width; ++ox)
            for (int k = 0; k < c.channels; ++k, ++i) {
                ASSERT_EQ(kept.Samples[i], Expected(c, levels, size, ox, oy, k, 255)) << ox << "," << oy << "," << k;
                ASSERT_EQ(stretched.Samples[i], Expected(c, levels, size, ox, oy, k, brightest)) << ox << "," << oy;
                differ = differ || kept.Samples[i] != stretched.Samples[i];
            }
    EXPECT_TRUE(differ);
}

INSTANTIATE_TEST_SUITE_P(Pictures, AreaShrinkOf,
                         ::testing::Values(ShrinkCase{1001, 703, 3, 512},  // odd areas, two widths a row
                                           ShrinkCase{777, 555, 1, 512}, ShrinkCase{2000, 300, 3, 512},
                                           ShrinkCase{300, 1500, 1, 512}, ShrinkCase{64, 48, 3, 512},  // kept as is
                                           ShrinkCase{97, 89, 1, 7}, ShrinkCase{5, 3, 3, 1}));

// A report's picture keeps its levels: each output value is the mean of its
// area rounded to nearest, halves up, worked out by hand.
struct MeanCase {
    const char* name;
    int width, height, side;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> expected;
};

class KeptMeans : public ::testing::TestWithParam<MeanCase> {};

TEST_P(KeptMeans, AreRoundedHalvesUp) {
    const MeanCase& c = GetParam();
    EXPECT_EQ(Shrink({c.width, c.height, 1, c.side}, c.levels, false).Samples, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Areas, KeptMeans,
                         ::testing::Values(
                             // Pairs: 127.5, 1.5, 0.5, 254.5.
                             MeanCase{"halves", 8, 1, 4, {0, 255, 1, 2, 0, 1, 254, 255}, {128, 2, 1, 255}},
                             // Threes: 1/3 and 2/3.
                             MeanCase{"thirds", 6, 1, 2, {0, 0, 1, 0, 1, 1}, {0, 1}},
                             // 5 x 2 into 2 x 1: areas of columns [0, 2) and [2, 5), 4 and 6
                             // pixels: 2 / 4 = 0.5 and 9 / 6 = 1.5.
                             MeanCase{"uneven_areas", 5, 2, 2, {0, 1, 1, 1, 2, /**/ 1, 0, 2, 2, 1}, {1, 2}}),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(AreaShrinkOf, ABlackPictureStaysBlackWhenStretched) {
    const ShrinkCase c{40, 30, 1, 16};
    const Thumbnail t = Shrink(c, std::vector<std::uint8_t>(40 * 30, 0), true);
    EXPECT_EQ(t.Samples, std::vector<std::uint8_t>(t.Samples.size(), 0));
}

}  // namespace
}  // namespace quorvale
