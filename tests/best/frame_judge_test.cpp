// One frame judged as `best` judges every frame: a torn frame is found,
// whatever the tear and the sample layout; a sound frame, sharp or soft,
// small or large, is not taken for torn; a planet cut by the edge is seen.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SeeingCapture.h"
#include "../support/TempFolder.h"
#include "best/FrameJudge.h"
#include "ser/SerHeader.h"

namespace quorvale {
namespace {

using testing::Damage;
using testing::SeeingCapture;
using testing::SeeingFrame;
using testing::TempFolder;

FrameFacts JudgeOnly(const SeeingCapture& capture, TempFolder& folder) {
    const std::string path = folder / "frame.ser";
    EXPECT_TRUE(capture.Builder().Write(path));
    ReadOnlyFile file(path);
    const SerHeader header = ReadSerHeader(file);
    CellPlane cells;
    return JudgeFrame(file, header, 0, cells);
}

struct FrameCase {
    std::string name;
    int depth = 8;
    std::int32_t colorId = 0;
    bool bigEndian = false;
    double radius = 24, noise = 2, sigma = 0.8;
    Damage damage = Damage::None;
    int damageRow = 80, shift = 12;
};

SeeingCapture CaptureOf(const FrameCase& c) {
    SeeingCapture capture;
    capture.Depth = c.depth;
    capture.ColorId = c.colorId;
    capture.BigEndian = c.bigEndian;
    capture.Radius = c.radius;
    capture.Noise = c.noise;
    SeeingFrame f;
    f.Sigma = c.sigma;
    f.X = 97.3;
    f.Y = 81.6;
    f.Damaged = c.damage;
    f.DamageRow = c.damageRow;
    f.Shift = c.shift;
    capture.Frames = {f};
    return capture;
}

class TornFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TornFrame, IsTorn) {
    TempFolder folder;
    const FrameFacts facts = JudgeOnly(CaptureOf(GetParam()), folder);
    EXPECT_TRUE(facts.Torn);
}

INSTANTIATE_TEST_SUITE_P(
    Tears, TornFrame,
    ::testing::Values(
        FrameCase{.name = "band_8bit", .damage = Damage::ShiftedBand},
        FrameCase{.name = "band_16bit_big_endian", .depth = 16, .bigEndian = true, .damage = Damage::ShiftedBand},
        FrameCase{.name = "band_12bit_little_endian", .depth = 12, .damage = Damage::ShiftedBand},
        FrameCase{.name = "band_bayer", .colorId = 8, .damage = Damage::ShiftedBand},
        FrameCase{.name = "band_of_6_pixels_left", .damage = Damage::ShiftedBand, .shift = -6},
        FrameCase{.name = "band_near_the_top", .damage = Damage::ShiftedBand, .damageRow = 68},
        FrameCase{.name = "band_within_a_cell", .damage = Damage::ShiftedBand, .damageRow = 87},
        FrameCase{.name = "band_soft_seeing", .sigma = 3, .damage = Damage::ShiftedBand},
        FrameCase{.name = "rows_repeated_8bit", .damage = Damage::RepeatedRows},
        FrameCase{.name = "rows_repeated_16bit", .depth = 16, .damage = Damage::RepeatedRows},
        FrameCase{.name = "rows_repeated_no_noise", .noise = 0, .damage = Damage::RepeatedRows}),
    [](const auto& info) { return info.param.name; });

class SoundFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SoundFrame, IsNotTornAndHasItsObjectFound) {
    TempFolder folder;
    const FrameCase& c = GetParam();
    const FrameFacts facts = JudgeOnly(CaptureOf(c), folder);
    EXPECT_FALSE(facts.Torn);
    EXPECT_FALSE(facts.Touches);
    ASSERT_TRUE(facts.HasObject());
    EXPECT_NEAR(facts.X, 97.3, 0.5);
    EXPECT_NEAR(facts.Y, 81.6, 0.5);
    // The disc less a little of its dark limb, in whole cells.
    EXPECT_NEAR(facts.ObjectWidth, 2 * c.radius, 4 + 2 * c.sigma);
    EXPECT_NEAR(facts.ObjectHeight, 2 * c.radius, 4 + 2 * c.sigma);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SoundFrame,
    ::testing::Values(FrameCase{.name = "sharp_8bit"}, FrameCase{.name = "sharp_without_noise", .noise = 0, .sigma = 0},
                      FrameCase{.name = "sharp_16bit", .depth = 16}, FrameCase{.name = "noisy", .noise = 8},
                      FrameCase{.name = "soft_seeing", .sigma = 3.5}, FrameCase{.name = "small_planet", .radius = 7},
                      FrameCase{.name = "large_planet", .radius = 60}, FrameCase{.name = "bayer_rggb", .colorId = 8},
                      FrameCase{.name = "bayer_bggr_16bit", .depth = 16, .colorId = 11}),
    [](const auto& info) { return info.param.name; });

// An overexposed disc on a black sky with no noise: its middle rows repeat
// one another by nature, and have no detail.
TEST(FrameJudge, RowsThatRepeatByNatureDoNotMakeATear) {
    TempFolder folder;
    SeeingCapture capture = CaptureOf({.name = "saturated", .noise = 0, .sigma = 0});
    capture.Builder();
    // 8-bit samples of a flat disc at 255 on 0.
    auto builder = capture.Builder();
    for (std::uint16_t& s : builder.Frames[0]) s = s > 60 ? 255 : 0;
    ASSERT_TRUE(builder.Write(folder / "frame.ser"));
    ReadOnlyFile file(folder / "frame.ser");
    CellPlane cells;
    const FrameFacts facts = JudgeFrame(file, ReadSerHeader(file), 0, cells);
    EXPECT_FALSE(facts.Torn);
    EXPECT_TRUE(facts.HasObject());
}

// A moon beside the limb widens the chord on one side only.
TEST(FrameJudge, AMoonBesideTheLimbIsNoTear) {
    TempFolder folder;
    SeeingCapture capture = CaptureOf({.name = "moon"});
    auto builder = capture.Builder();
    for (int y = 76; y < 86; ++y)
        for (int x = 123; x < 129; ++x) builder.Frames[0][std::size_t(y) * 200 + std::size_t(x)] = 200;
    ASSERT_TRUE(builder.Write(folder / "frame.ser"));
    ReadOnlyFile file(folder / "frame.ser");
    CellPlane cells;
    EXPECT_FALSE(JudgeFrame(file, ReadSerHeader(file), 0, cells).Torn);
}

TEST(FrameJudge, APlanetCutByTheEdgeTouchesIt) {
    TempFolder folder;
    for (const double x : {10.0, 190.0}) {
        SeeingCapture capture = CaptureOf({.name = "cut"});
        capture.Frames[0].X = x;
        const FrameFacts facts = JudgeOnly(capture, folder);
        EXPECT_TRUE(facts.Touches) << x;
        EXPECT_FALSE(facts.Torn) << x;
    }
    // Half a large, soft disc: the chord's middle moves with its one limb,
    // fast near the poles, and is no tear.
    SeeingCapture half;
    half.Width = 400;
    half.Height = 340;
    half.Radius = 150;
    half.Frames = {SeeingFrame{.Sigma = 3, .X = 399.5, .Y = 170}};
    const FrameFacts halfFacts = JudgeOnly(half, folder);
    EXPECT_TRUE(halfFacts.Touches);
    EXPECT_FALSE(halfFacts.Torn);
    SeeingCapture inside = CaptureOf({.name = "inside"});
    inside.Frames[0].Y = 160 - 24 - 4;
    EXPECT_FALSE(JudgeOnly(inside, folder).Touches);
}

}  // namespace
}  // namespace quorvale
