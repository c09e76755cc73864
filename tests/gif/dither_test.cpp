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

// Gentle: half of each share goes on, in 32nds, and an error under 3.5
// levels (squared distance at most 12) none at all.
struct GentleCase {
    const char* name;
    std::vector<std::vector<int>> gray;
    TPalette palette;
    std::vector<std::uint8_t> expected;
};

class GentleByHand : public ::testing::TestWithParam<GentleCase> {};

TEST_P(GentleByHand, GivesTheWorkedIndices) {
    EXPECT_EQ(DitherFloydSteinberg(GrayRows(GetParam().gray), GetParam().palette, DitherStrength::Gentle),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GentleByHand,
                         ::testing::Values(
                             // Row 0: 160 -> white (e -95); 40 gets 7 * -95 32nds: (40 * 32 + 16 - 665) >> 5 = 19 ->
                             // black (e 19). Row 1, right to left: the slot under 40 holds -95 + 5 * 19 = 0, so 128 ->
                             // white (e -127); the last pixel gets -418 from above and -889: 87 -> black. At full
                             // strength 40 clamps to 0 (e 0), the slot under it holds -95 sixteenths and the first 128
                             // is 122, black: 1 0 / 1 0.
                             GentleCase{"HalfTheError", {{160, 40}, {128, 128}}, kBlackWhite, {1, 0, 0, 1}},
                             // 2 is 2 levels from 0 and from 4 (12 over the three channels): nothing goes on, every 2
                             // maps to the lower index. 6 is 4 from 10: -4 goes on, the next pixel is 5, as far from
                             // 0 as from 10 (0, e 5), then 7 (10, e -3, 27 over three channels: on), then 5.
                             GentleCase{"SmallErrorsStay", {{2, 2, 2, 2}}, {{0, 0, 0}, {4, 4, 4}}, {0, 0, 0, 0}},
                             GentleCase{"LargerErrorsGoOn", {{6, 6, 6, 6}}, {{0, 0, 0}, {10, 10, 10}}, {1, 0, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Written into the bitmap's own storage, the indices are the ones a second
// buffer gets: each row's indices land on pixels already read.
class InPlace : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(InPlace, GivesTheIndicesOfASecondBuffer) {
    const auto [w, h] = GetParam();
    const TBitmap32 source = testing::PhotoLikeBitmap(w, h, unsigned(w * 31 + h));
    const TPalette palette{{0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {30, 180, 60}, {40, 60, 220}, {128, 128, 128}};
    for (const DitherStrength strength : {DitherStrength::Full, DitherStrength::Gentle}) {
        const std::vector<std::uint8_t> expected = DitherFloydSteinberg(source, palette, strength);
        TBitmap32 bitmap = source;
        auto* storage = reinterpret_cast<std::uint8_t*>(bitmap.Bits());
        DitherFloydSteinbergInto(bitmap, palette, strength, storage);
        EXPECT_EQ(std::vector<std::uint8_t>(storage, storage + source.PixelCount()), expected)
            << w << " x " << h << (strength == DitherStrength::Full ? ", full" : ", gentle");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InPlace,
                         ::testing::Values(std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 3},
                                           std::pair{3, 2}, std::pair{4, 5}, std::pair{7, 13}, std::pair{64, 9}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace quorvale
