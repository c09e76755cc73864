// The accelerated nearest-colour search must give exactly what a scan of
// every palette entry gives, ties included (lowest index wins).

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "gif/NearestColor.h"

namespace quorvale {
namespace {

struct PaletteCase {
    const char* name;
    TPalette (*make)(std::mt19937&);
};

TPalette RandomPalette(std::mt19937& rng, std::size_t n) {
    TPalette p(n);
    for (auto& c : p) c = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    return p;
}

const PaletteCase kPalettes[] = {
    {"Random256", [](std::mt19937& rng) { return RandomPalette(rng, 256); }},
    {"Random5", [](std::mt19937& rng) { return RandomPalette(rng, 5); }},
    {"OneColour", [](std::mt19937& rng) { return RandomPalette(rng, 1); }},
    // Many entries in a small box: long candidate lists far from the box.
    {"Clustered",
     [](std::mt19937& rng) {
         TPalette p(256);
         for (auto& c : p)
             c = {std::uint8_t(100 + rng() % 12), std::uint8_t(50 + rng() % 12), std::uint8_t(200 + rng() % 12)};
         return p;
     }},
    // Repeated entries and equidistant ones: the tie-break decides.
    {"DuplicatesAndTies",
     [](std::mt19937&) {
         TPalette p;
         for (int i = 0; i < 4; ++i) p.push_back({128, 128, 128});
         for (int v = 0; v < 256; v += 16) {
             p.push_back({std::uint8_t(v), 0, 0});
             p.push_back({0, std::uint8_t(v), 0});
             p.push_back({std::uint8_t(v), 0, 0});
         }
         return p;
     }},
    {"CubeCorners",
     [](std::mt19937&) {
         TPalette p;
         for (int i = 0; i < 8; ++i)
             p.push_back({std::uint8_t(i & 4 ? 255 : 0), std::uint8_t(i & 2 ? 255 : 0), std::uint8_t(i & 1 ? 255 : 0)});
         return p;
     }},
    {"Grays",
     [](std::mt19937&) {
         TPalette p;
         for (int k = 0; k < 64; ++k)
             p.push_back({std::uint8_t(4 * k + 1), std::uint8_t(4 * k + 1), std::uint8_t(4 * k + 1)});
         return p;
     }},
};

class NearestColour : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(NearestColour, MatchesBruteForce) {
    std::mt19937 rng(12345);
    const TPalette palette = GetParam().make(rng);
    NearestColorFinder finder(palette);

    auto check = [&](int r, int g, int b) {
        const NearestColorFinder::Match match = finder.NearestMatch(r, g, b);
        const std::uint8_t expected = BruteForceNearest(palette, r, g, b);
        ASSERT_EQ(match.Index, expected) << r << "," << g << "," << b;
        ASSERT_EQ(match.Color, palette[expected]) << r << "," << g << "," << b;
    };
    // Random colours across the cube.
    for (int i = 0; i < 200000; ++i) check(int(rng() % 256), int(rng() % 256), int(rng() % 256));
    // A wander through the cube in small steps, as dithering asks: colours
    // come back while others have taken their remembered slots since.
    int r = 128, g = 128, b = 128;
    for (int i = 0; i < 200000; ++i) {
        r = std::clamp(r + int(rng() % 5) - 2, 0, 255);
        g = std::clamp(g + int(rng() % 5) - 2, 0, 255);
        b = std::clamp(b + int(rng() % 5) - 2, 0, 255);
        check(r, g, b);
        check(r ^ 0x10, g ^ 0x01, b);  // remembered in the same slot as (r, g, b)
    }
    // Every colour of a few whole cells (the corners of the cube among them),
    // and the palette's own colours.
    for (int cell : {0, 7, 128, 255}) {
        const int base = cell & ~7;
        for (int r = base; r < base + 8; ++r)
            for (int g = base; g < base + 8; ++g)
                for (int b = 0; b < 256; ++b) check(r, g, b);
    }
    for (const auto& c : palette) check(c.R, c.G, c.B);
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestColour, ::testing::ValuesIn(kPalettes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NearestColourTies, LowestIndexWinsAmongEqualDistances) {
    const TPalette palette{{10, 0, 0}, {0, 0, 0}, {20, 0, 0}, {10, 0, 0}};
    NearestColorFinder finder(palette);
    EXPECT_EQ(finder.Nearest(10, 0, 0), 0);
    EXPECT_EQ(finder.Nearest(15, 0, 0), 0);  // 10 and 20 both 5 away
    EXPECT_EQ(finder.Nearest(5, 0, 0), 0);   // 0 and 10 both 5 away
    EXPECT_EQ(finder.Nearest(0, 0, 0), 1);
}

TEST(NearestColourTies, RefusesAnEmptyPalette) {
    EXPECT_THROW(NearestColorFinder(TPalette{}), std::invalid_argument);
}

}  // namespace
}  // namespace quorvale
