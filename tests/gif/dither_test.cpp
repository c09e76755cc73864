// Floyd-Steinberg mapping, pinned on cases small enough to work by hand.

#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include "gif/Dither.h"
#include "gif/NearestColor.h"

namespace quorvale {
namespace {

TBitmap32 GrayRows(const std::vector<std::vector<int>>& rows) {
    TBitmap32 b(int(rows[0].size()), int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const auto v = std::uint8_t(rows[y][x]);
            b.SetPixelS(int(x), int(y), Color32(v, v, v));
        }
    return b;
}

const TPalette kBlackWhite{{0, 0, 0}, {255, 255, 255}};

struct DitherCase {
    const char* name;
    std::vector<std::vector<int>> gray;
    std::vector<std::uint8_t> expected;
};

class DitherByHand : public ::testing::TestWithParam<DitherCase> {};

TEST_P(DitherByHand, GivesTheWorkedIndices) {
    EXPECT_EQ(DitherFloydSteinberg(GrayRows(GetParam().gray), kBlackWhite), GetParam().expected);
}

// Errors in sixteenths, added as (e + 8) >> 4; channels equal, so one column.
INSTANTIATE_TEST_SUITE_P(Cases, DitherByHand,
                         ::testing::Values(
                             // Row 0 left to right: 160 -> white (e -95); 40 - 42 clamps to 0 ->
                             // black (e 0: the clamped value counts); 200 -> white (e -55).
                             // Row 1 right to left: 160 - 17 = 143 -> white (e -112, 7/16 going
                             // left); 160 - 65 = 95 -> black; 100 + 12 = 112 -> black.
                             // Scanning row 1 left to right would give 0 1 0 instead.
                             DitherCase{"SerpentineSecondRow", {{160, 40, 200}, {100, 160, 160}}, {1, 0, 1, 0, 0, 1}},
                             // 128 is nearer white; the -127 error pushes the next pixel to 72.
                             DitherCase{"MidGrayAlternates", {{128, 128, 128, 128}}, {1, 0, 1, 0}},
                             // Palette colours themselves carry no error.
                             DitherCase{"ExactColours", {{0, 255}, {255, 0}}, {0, 1, 1, 0}},
                             DitherCase{"OnePixel", {{200}}, {1}},
                             DitherCase{"OneColumn", {{100}, {100}, {100}}, {0, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Over a gray ramp with only black and white, each 8 x 8 block's average
// follows the source's (what diffusion is for), and every index stays
// within the palette.
TEST(Dither, BlockAveragesFollowTheSource) {
    TBitmap32 ramp(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto v = std::uint8_t(x * 4 + y % 4);
            ramp.SetPixelS(x, y, Color32(v, v, v));
        }
    const auto indices = DitherFloydSteinberg(ramp, kBlackWhite);
    ASSERT_EQ(indices.size(), ramp.PixelCount());
    for (int by = 0; by < 32; by += 8)
        for (int bx = 0; bx < 64; bx += 8) {
            double src = 0, out = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const std::uint8_t index = indices[std::size_t(y * 64 + x)];
                    ASSERT_LT(index, kBlackWhite.size());
                    src += GreenComponent(ramp.PixelS(x, y));
                    out += kBlackWhite[index].G;
                }
            EXPECT_NEAR(out / 64, src / 64, 24.0) << bx << "," << by;
        }
}

TEST(Dither, SingleColourFrameMapsEveryPixelToIndexZero) {
    const auto indices = DitherFloydSteinberg(testing::SolidBitmap(9, 4, Color32(7, 8, 9)), TPalette{{7, 8, 9}});
    EXPECT_EQ(indices, std::vector<std::uint8_t>(36, 0));
}

}  // namespace
}  // namespace quorvale
