// The rules of the player's commands: stepping bounds, the cycle of ticks
// and jumps, the delay field, the panels' texts.
#include "player/PlaybackRules.h"
#include "player/PlayerTexts.h"

#include "platform/WholeNumber.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorvale {
namespace {

// One press of a step button: from is the index before it, and an empty to means there is no index
// to move to.
struct StepCase {
    StepButton button;
    int count;
    int from;
    std::optional<int> to;
};

class SteppingTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppingTest, MovesOnlyWithinItsBound) {
    const StepCase& c = GetParam();
    EXPECT_EQ(SteppedIndex(c.button, c.from, c.count), c.to)
        << "button " << int(c.button) << " count " << c.count << " from " << c.from;
}

using B = StepButton;
// Single steps may reach both ends, but a step of ten must land strictly between them. With 25
// entries, 13 + 10 = 23 is allowed and 14 + 10 = 24, the last index, is refused; 11 - 10 = 1 is
// allowed and 10 - 10 = 0 is refused. With nothing loaded, even Back1 from 3 gives no index,
// although 2 would not be negative.
INSTANTIATE_TEST_SUITE_P(Bounds, SteppingTest,
                         ::testing::Values(
                             // 25 entries
                             StepCase{B::Forward10, 25, 13, 23}, StepCase{B::Forward10, 25, 14, std::nullopt},
                             StepCase{B::Forward1, 25, 23, 24}, StepCase{B::Forward1, 25, 24, std::nullopt},
                             StepCase{B::Back10, 25, 10, std::nullopt}, StepCase{B::Back10, 25, 11, 1},
                             StepCase{B::Back1, 25, 1, 0}, StepCase{B::Back1, 25, 0, std::nullopt},
                             // 11 entries: neither 10-step moves from anywhere
                             StepCase{B::Forward10, 11, 0, std::nullopt}, StepCase{B::Back10, 11, 10, std::nullopt},
                             // 12 entries: exactly one 10-step each way
                             StepCase{B::Forward10, 12, 0, 10}, StepCase{B::Forward10, 12, 1, std::nullopt},
                             StepCase{B::Back10, 12, 11, 1},
                             // nothing loaded
                             StepCase{B::Forward1, 0, 0, std::nullopt}, StepCase{B::Back1, 0, 3, std::nullopt}));

// Sweeps every valid start for 0 to 30 entries. A refused step passes, so this checks only where
// accepted steps land, while the table above pins which ones are accepted.
TEST(SteppingTest, TenStepsNeverLandOnTheEnds) {
    for (int count = 0; count <= 30; ++count)
        for (int from = 0; from < count; ++from) {
            if (const auto to = SteppedIndex(B::Back10, from, count)) EXPECT_GE(*to, 1);
            if (const auto to = SteppedIndex(B::Forward10, from, count)) EXPECT_LE(*to, count - 2);
        }
}

TEST(NextCyclicIndexTest, AdvancesAndWrapsToTheFirst) {
    EXPECT_EQ(NextCyclicIndex(0, 12), 1);
    EXPECT_EQ(NextCyclicIndex(10, 12), 11);
    EXPECT_EQ(NextCyclicIndex(11, 12), 0);
    EXPECT_EQ(NextCyclicIndex(0, 1), 0);
    // An index past the end restarts at 0 rather than wrapping by remainder, which would give 41 %
    // 12 = 5.
    EXPECT_EQ(NextCyclicIndex(40, 12), 0);  // stale index after a shorter load
    // The largest int cannot be incremented without signed overflow, yet it must also lead to 0.
    EXPECT_EQ(NextCyclicIndex(std::numeric_limits<int>::max(), 12), 0);
    // The jump cycles through the groups the same way.
    EXPECT_EQ(NextCyclicIndex(0, 3), 1);
    EXPECT_EQ(NextCyclicIndex(1, 3), 2);
    EXPECT_EQ(NextCyclicIndex(2, 3), 0);
    EXPECT_EQ(NextCyclicIndex(0, 1), 0);
    EXPECT_EQ(NextCyclicIndex(7, 3), 0);  // stale group index after a shorter load
    EXPECT_EQ(NextCyclicIndex(-5, 3), 0);
}

// One text of the delay field as three functions see it: the number parsed, whether the field
// needs a reset, and the wait in milliseconds. In these rows reset is true exactly when parsed is
// empty or below 1, and the wait is then 1.
struct DelayCase {
    const char* text;
    std::optional<int> parsed;
    bool reset;
    int wait;
};

class DelayTextTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayTextTest, ReadsWholeNumbersOfAtLeastOne) {
    const DelayCase& c = GetParam();
    EXPECT_EQ(TryStrToInt(c.text), c.parsed) << '"' << c.text << '"';
    EXPECT_EQ(DelayTextNeedsReset(c.text), c.reset) << '"' << c.text << '"';
    EXPECT_EQ(FrameDelayMilliseconds(c.text), c.wait) << '"' << c.text << '"';
}

// The rows at the int limit separate parsing from waiting: 2147483647 parses and needs no reset,
// but its wait is capped at kMaxFrameDelayMs, while 2147483648 does not parse and waits 1. A
// leading plus is accepted, a leading space is not.
INSTANTIATE_TEST_SUITE_P(Texts, DelayTextTest,
                         ::testing::Values(DelayCase{"1", 1, false, 1}, DelayCase{"250", 250, false, 250},
                                           DelayCase{"+7", 7, false, 7}, DelayCase{"0", 0, true, 1},
                                           DelayCase{"-5", -5, true, 1}, DelayCase{"abc", std::nullopt, true, 1},
                                           DelayCase{"", std::nullopt, true, 1}, DelayCase{"-", std::nullopt, true, 1},
                                           DelayCase{"12a", std::nullopt, true, 1},
                                           DelayCase{"1.5", std::nullopt, true, 1},
                                           DelayCase{" 5", std::nullopt, true, 1},
                                           DelayCase{"2147483647", 2147483647, false, kMaxFrameDelayMs},
                                           DelayCase{"2147483648", std::nullopt, true, 1},
                                           DelayCase{"-2147483648", -2147483647 - 1, true, 1},
                                           DelayCase{"99999999999999999999", std::nullopt, true, 1}));

// The load counter prints its number as given, while the display counter and the group text take
// indexes from zero and show them from one: index 0 reads as image 1, group index 1 as group 2.
TEST(PanelTextTest, CountersAndGroupInfo) {
    EXPECT_EQ(LoadCounterText(3, 120), "3 / 120");
    EXPECT_EQ(DisplayCounterText(0, 120), "Image 1 / 120");
    EXPECT_EQ(GroupInfoText(1, "800x600"), "Group 2 \u2014 Size: 800x600");
}

}  // namespace
}  // namespace quorvale
