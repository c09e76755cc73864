// The rules of the choice on frames' facts alone: the reasons and their
// order, how many are kept, the ranking, the window and where each frame is
// cut, and the order of the new file.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "best/FrameSelection.h"

namespace quorvale {
namespace {

// A sound frame: bright, a 40-pixel object centred at x, y.
FrameFacts Sound(float score, float x = 320, float y = 240) {
    FrameFacts f;
    f.Score = score;
    f.Brightness = 100;
    f.X = x;
    f.Y = y;
    f.ObjectWidth = f.ObjectHeight = 40;
    return f;
}

std::vector<FrameReason> Reasons(const Selection& s) {
    std::vector<FrameReason> reasons;
    for (const FrameVerdict& v : s.Verdicts) reasons.push_back(v.Reason);
    return reasons;
}

SelectionRules KeepAll(WindowRule window = {}) {
    SelectionRules rules;
    rules.Keep.Thousandths = 100'000;
    rules.Window = window;
    return rules;
}

TEST(FrameSelection, EachRejectedFrameHasTheFirstReasonThatHolds) {
    std::vector<FrameFacts> frames(7, Sound(1));
    frames[1].Brightness = 49;  // below half the median of 100
    frames[1].Torn = true;
    frames[2].Torn = true;
    frames[2].Touches = true;
    frames[3].Touches = true;
    frames[4].X = FrameFacts::kNone;
    frames[5].Brightness = 51;  // dim, but not a cloud
    const Selection s = SelectFrames(frames, 2, 640, 480, false, KeepAll());
    using R = FrameReason;
    EXPECT_EQ(Reasons(s),
              (std::vector{R::Kept, R::Cloud, R::Torn, R::Edge, R::Edge, R::Kept, R::Kept, R::CutShort, R::CutShort}));
}

TEST(FrameSelection, HowManyAreKept) {
    const struct {
        KeepRule keep;
        std::int64_t present, kept;
    } cases[] = {
        {{}, 500, 125},
        {{}, 10, 3},
        {{}, 1, 1},
        {{std::nullopt, 12'500}, 9, 2},
        {{std::nullopt, 100'000}, 7, 7},
        {{40}, 500, 40},
        {{40}, 30, 30},
        {{}, 0, 0},
        {{std::nullopt, 1}, 2'147'483'647, 21'475},
    };
    for (const auto& c : cases) EXPECT_EQ(FramesToKeep(c.keep, c.present), c.kept) << c.present;
}

TEST(FrameSelection, TheSharpestAreKeptInTimeOrQualityOrder) {
    std::vector<FrameFacts> frames;
    for (const float score : {3.f, 9.f, 1.f, 9.f, 7.f, 5.f}) frames.push_back(Sound(score));
    SelectionRules rules;
    rules.Keep.Count = 3;
    Selection s = SelectFrames(frames, 0, 640, 480, false, rules);
    EXPECT_EQ(s.Kept, (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_EQ(Reasons(s)[0], FrameReason::Rank);
    EXPECT_EQ(s.Verdicts[3].Order, 1);
    rules.Order = FrameOrder::Quality;
    s = SelectFrames(frames, 0, 640, 480, false, rules);
    EXPECT_EQ(s.Kept, (std::vector<std::int64_t>{1, 3, 4}));  // the earlier of equals first
    EXPECT_EQ(s.Verdicts[4].Order, 2);
    EXPECT_EQ(s.Verdicts[5].Order, -1);
}

// 1.5 times the largest kept object, in even sizes; each frame's window
// centred on its object within the frame.
TEST(FrameSelection, TheAutomaticWindowHoldsEveryKeptObjectWithAQuarterToSpare) {
    std::vector<FrameFacts> frames = {Sound(5, 100.3f, 90.7f), Sound(4, 300, 200), Sound(3, 500, 400)};
    frames[1].ObjectWidth = 51;
    frames[2].ObjectWidth = 90;  // not kept: does not count
    frames[2].ObjectHeight = 90;
    SelectionRules rules;
    rules.Keep.Count = 2;
    const Selection s = SelectFrames(frames, 0, 640, 480, false, rules);
    EXPECT_EQ(s.Width, 78);  // 76.5 up to even
    EXPECT_EQ(s.Height, 60);
    EXPECT_EQ(s.Verdicts[0].CropX, 62);   // 100.3 - 38.5 = 61.8
    EXPECT_EQ(s.Verdicts[0].CropY, 61);   // 90.7 - 29.5 = 61.2
    EXPECT_EQ(s.Verdicts[1].CropX, 262);  // 300 - 38.5, halves up
    EXPECT_EQ(s.Verdicts[1].CropY, 171);
}

// A better frame near the edge bounds the window: a later frame whose object
// needs more is rejected, as are frames that cannot be centred in it; a
// window that spans a side needs no centring along it.
TEST(FrameSelection, AFrameThatCannotBeCentredIsAtTheEdge) {
    std::vector<FrameFacts> frames = {Sound(9, 35, 240), Sound(8, 320, 240), Sound(7, 320, 240), Sound(6, 20, 240)};
    frames[1].ObjectWidth = 60;  // needs 90, more than frame 0's 71
    const Selection s = SelectFrames(frames, 0, 640, 480, false, KeepAll());
    using R = FrameReason;
    EXPECT_EQ(Reasons(s), (std::vector{R::Kept, R::Edge, R::Kept, R::Edge}));
    EXPECT_EQ(s.Width, 60);
    EXPECT_EQ(s.Verdicts[0].CropX, 6);  // 35 - 29.5

    // A window across the whole frame's height.
    std::vector<FrameFacts> tall = {Sound(9, 100, 30), Sound(8, 300, 450)};
    tall[0].ObjectHeight = tall[1].ObjectHeight = 400;
    const Selection t = SelectFrames(tall, 0, 640, 480, false, KeepAll());
    EXPECT_EQ(Reasons(t), (std::vector{R::Kept, R::Kept}));
    EXPECT_EQ(t.Height, 480);
    EXPECT_EQ(t.Verdicts[1].CropY, 0);
}

TEST(FrameSelection, AFixedWindowOrTheWholeFrame) {
    const std::vector<FrameFacts> frames = {Sound(9, 35, 240), Sound(8, 320, 240), Sound(7, 637, 2)};
    using R = FrameReason;
    Selection s = SelectFrames(frames, 0, 640, 480, false, KeepAll({WindowRule::Kind::Fixed, 100, 1000}));
    EXPECT_EQ(Reasons(s), (std::vector{R::Edge, R::Kept, R::Edge}));
    EXPECT_EQ(s.Width, 100);
    EXPECT_EQ(s.Height, 480);             // at most the frame
    EXPECT_EQ(s.Verdicts[1].CropX, 271);  // 320 - 49.5
    EXPECT_EQ(s.Verdicts[1].CropY, 0);
    s = SelectFrames(frames, 0, 640, 480, false, KeepAll({WindowRule::Kind::Full}));
    EXPECT_EQ(Reasons(s), (std::vector{R::Kept, R::Kept, R::Kept}));
    EXPECT_EQ(std::pair(s.Width, s.Height), std::pair(640, 480));
    for (const FrameVerdict& v : s.Verdicts) EXPECT_EQ(std::pair(v.CropX, v.CropY), std::pair(0, 0));
}

// A Bayer pattern keeps its colours from even origins, the centre still
// within 2 pixels of the window's middle, even where the frame holds it.
TEST(FrameSelection, ABayerWindowStartsOnEvenPixels) {
    std::vector<FrameFacts> frames;
    for (float x = 30; x < 640 - 30; x += 0.37f) frames.push_back(Sound(1, x, 1.03f * x * 480 / 640));
    const Selection s = SelectFrames(frames, 0, 640, 480, true, KeepAll({WindowRule::Kind::Fixed, 59, 60}));
    EXPECT_GT(s.Kept.size(), frames.size() * 3 / 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameVerdict& v = s.Verdicts[i];
        if (v.Reason != FrameReason::Kept) continue;
        EXPECT_EQ(v.CropX % 2, 0);
        EXPECT_EQ(v.CropY % 2, 0);
        EXPECT_GE(v.CropX, 0);
        EXPECT_LE(v.CropX + 59, 640);
        EXPECT_LE(v.CropY + 60, 480);
        EXPECT_LE(std::abs(v.CropX + 29.0 - frames[i].X), 2.0) << frames[i].X;
        EXPECT_LE(std::abs(v.CropY + 29.5 - frames[i].Y), 2.0) << frames[i].Y;
    }
}

TEST(FrameSelection, NothingToKeep) {
    const Selection none = SelectFrames({}, 1, 640, 480, false, {});
    EXPECT_TRUE(none.Kept.empty());
    EXPECT_EQ(Reasons(none), std::vector{FrameReason::CutShort});
    EXPECT_EQ(*ReasonCode(FrameReason::CutShort), "cut-short");
    EXPECT_FALSE(ReasonCode(FrameReason::Kept));
}

}  // namespace
}  // namespace quorvale
