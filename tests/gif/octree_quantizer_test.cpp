// The octree palette is pinned exactly: it decides every colour of the file.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include "gif/OctreeQuantizer.h"

namespace quorvale {
namespace {

using testing::SolidBitmap;

TPaletteColor C(int r, int g, int b) {
    return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
}

struct SolidCase {
    const char* name;
    TColor32 pixel;
    TPaletteColor expected;
};

class OctreeSingleColour : public ::testing::TestWithParam<SolidCase> {};

// One colour, whatever its low bits or alpha: one leaf holding exactly it.
TEST_P(OctreeSingleColour, GivesThatColourAlone) {
    const TPalette palette = BuildOctreePalette(SolidBitmap(7, 5, GetParam().pixel));
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, OctreeSingleColour,
                         ::testing::Values(SolidCase{"Black", Color32(0, 0, 0), C(0, 0, 0)},
                                           SolidCase{"White", Color32(255, 255, 255), C(255, 255, 255)},
                                           SolidCase{"LowBitsKept", Color32(3, 130, 253), C(3, 130, 253)},
                                           // A transparent pixel keeps its stored colour.
                                           SolidCase{"TransparentPixel", Color32(10, 20, 30, 0), C(10, 20, 30)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every 8-bit gray level: 64 leaves (6 significant bits), each covering 4
// levels 4k..4k+3 whose average (4k + 1.5) is truncated to 4k + 1.
TEST(OctreePalette, GrayRampGivesSixtyFourGrays) {
    TBitmap32 ramp(256, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) ramp.SetPixelS(x, y, Color32(std::uint8_t(x), std::uint8_t(x), std::uint8_t(x)));
    const TPalette palette = BuildOctreePalette(ramp);
    ASSERT_EQ(palette.size(), 64u);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(palette[std::size_t(k)], C(4 * k + 1, 4 * k + 1, 4 * k + 1)) << k;
}

// Colours that differ only in their two low bits share a leaf.
TEST(OctreePalette, LowTwoBitsShareALeafAndAverageDown) {
    TBitmap32 b(4, 1);
    b.SetPixelS(0, 0, Color32(100, 0, 0));
    b.SetPixelS(1, 0, Color32(101, 0, 0));
    b.SetPixelS(2, 0, Color32(103, 0, 0));
    b.SetPixelS(3, 0, Color32(104, 0, 0));  // next 6-bit level: its own leaf
    const TPalette palette = BuildOctreePalette(b);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0], C(101, 0, 0));  // (100 + 101 + 103) div 3
    EXPECT_EQ(palette[1], C(104, 0, 0));
}

// Depth-first order with children in ascending child number r*4 + g*2 + b
// means: blue's top bit sorts before green's, green's before red's.
TEST(OctreePalette, LeavesComeDepthFirstInChildOrder) {
    TBitmap32 b(4, 1);
    b.SetPixelS(0, 0, Color32(200, 0, 0));  // child 4 at depth 0
    b.SetPixelS(1, 0, Color32(0, 200, 0));  // child 2
    b.SetPixelS(2, 0, Color32(0, 0, 200));  // child 1
    b.SetPixelS(3, 0, Color32(0, 0, 100));  // child 0, then blue bit 6 set
    const TPalette palette = BuildOctreePalette(b);
    EXPECT_EQ(palette, (TPalette{C(0, 0, 100), C(0, 0, 200), C(0, 200, 0), C(200, 0, 0)}));
}

// The interleaved bits of a colour's 6-bit path: the depth-first order of
// leaves that do not contain one another.
std::uint32_t PathKey(const TPaletteColor& c) {
    std::uint32_t key = 0;
    for (int depth = 0; depth < 6; ++depth) {
        const int s = 7 - depth;
        key = (key << 3) | std::uint32_t(((c.R >> s) & 1) << 2 | ((c.G >> s) & 1) << 1 | ((c.B >> s) & 1));
    }
    return key;
}

// 258 pixels, 257 distinct 6-bit colours, worked out by hand:
//   A1, A2   share a depth-4 node (they differ in blue bit 3), created first;
//   253 singles, each with a depth-4 node of its own (blue top nibble 0);
//   B1, B2   share a depth-4 node (they differ in red bit 3), created last;
//   B1 again.
// At B2 the tree has 257 leaves. Every depth-5 node has one child, so
// reducing them (newest first) changes nothing until depth 5 is empty; then
// the newest depth-4 node, B's, becomes the leaf holding B1 and B2: 256
// leaves. The last B1 lands in that leaf: (2*0x20 + 0x28) div 3 = 34.
// Reducing the oldest node instead would merge A1 and A2.
TEST(OctreePalette, ReductionMergesTheNewestNodeOfTheDeepestLevel) {
    const TPaletteColor a1 = C(0x10, 0x10, 0xF0), a2 = C(0x10, 0x10, 0xF8);
    const TPaletteColor b1 = C(0x20, 0x20, 0xF0), b2 = C(0x28, 0x20, 0xF0);
    std::vector<TPaletteColor> order{a1, a2};
    for (int i = 0; i < 253; ++i) order.push_back(C((i % 16) << 4, (i / 16) << 4, 0x00));
    order.insert(order.end(), {b1, b2, b1});
    ASSERT_EQ(order.size(), 258u);

    // Row-major order matters: lay the pixels out over several rows.
    TBitmap32 bitmap(43, 6);
    for (std::size_t i = 0; i < order.size(); ++i)
        bitmap.SetPixelS(int(i % 43), int(i / 43), Color32(order[i].R, order[i].G, order[i].B));

    TPalette expected(order.begin(), order.begin() + 255);  // A1, A2 and the singles
    expected.push_back(C(34, 0x20, 0xF0));                  // B merged
    std::sort(expected.begin(), expected.end(),
              [](const TPaletteColor& x, const TPaletteColor& y) { return PathKey(x) < PathKey(y); });

    const TPalette palette = BuildOctreePalette(bitmap);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette, expected);
}

// A busy frame keeps reducing through several levels; the palette stays
// within 256 colours and is a pure function of the pixels.
TEST(OctreePalette, NoisyFrameStaysWithinLimitAndIsDeterministic) {
    const TBitmap32 noisy = testing::PhotoLikeBitmap(97, 61, 7);
    TBitmap32 random(64, 64);
    std::mt19937 rng(3);
    for (int i = 0; i < 64 * 64; ++i) random.Bits()[i] = rng() | 0xFF000000u;
    for (const TBitmap32* b : std::vector<const TBitmap32*>{&noisy, &random}) {
        const TPalette first = BuildOctreePalette(*b);
        EXPECT_LE(first.size(), 256u);
        EXPECT_GT(first.size(), 64u);
        EXPECT_EQ(BuildOctreePalette(*b), first);
        // Leaves cover disjoint colour regions, so their colours differ.
        std::set<std::uint32_t> distinct;
        for (const TPaletteColor& c : first) distinct.insert(std::uint32_t(c.R) << 16 | c.G << 8 | c.B);
        EXPECT_EQ(distinct.size(), first.size());
    }
}

TEST(OctreePalette, EmptyBitmapGivesEmptyPalette) {
    EXPECT_TRUE(BuildOctreePalette(TBitmap32()).empty());
}

}  // namespace
}  // namespace quorvale
