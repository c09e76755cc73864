// Times of captures: spans of any two 64-bit counts without overflow, and
// header times as text.

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "../support/TestAids.h"
#include "ser/SerTime.h"

namespace quorvale {
namespace {

using testing::TestName;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The span is to minus from, or nothing if that difference does not fit into 64 bits.
struct SpanCase {
    const char* name;
    std::int64_t from, to;
    std::optional<std::int64_t> span;
};

class TickSpanOf : public ::testing::TestWithParam<SpanCase> {};

// Both functions must agree on whether a span exists. A count is 100 ns, hence the division by
// 1e7: 15 counts are 0.0000015 seconds.
TEST_P(TickSpanOf, IsTheDifferenceOrNothing) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(TickSpan(c.from, c.to), c.span);
    const auto seconds = SecondsBetween(c.from, c.to);
    ASSERT_EQ(seconds.has_value(), c.span.has_value());
    if (c.span) EXPECT_EQ(*seconds, double(*c.span) / 1e7);
}

// The pairs sit on both sides of each limit. From 0 to kMax just fits, from -1 it is one too many;
// from 0 to kMin just fits, from 1 it is one too few.
INSTANTIATE_TEST_SUITE_P(Counts, TickSpanOf,
                         ::testing::Values(SpanCase{"forward", 10, 25, 15}, SpanCase{"backward", 25, 10, -15},
                                           SpanCase{"zero", kMin, kMin, 0},
                                           SpanCase{"lowest-to-highest", kMin, kMax, std::nullopt},
                                           SpanCase{"highest-to-lowest", kMax, kMin, std::nullopt},
                                           SpanCase{"minus-one-to-highest", -1, kMax, std::nullopt},
                                           SpanCase{"zero-to-highest", 0, kMax, kMax},
                                           SpanCase{"zero-to-lowest", 0, kMin, kMin},
                                           SpanCase{"one-to-lowest", 1, kMin, std::nullopt},
                                           SpanCase{"minus-one-to-lowest", -1, kMin, kMin + 1}),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(SerTimeTextTest, IsIso8601WithMilliseconds) {
    // 2024-03-09T21:05:36.123 in 100-ns counts since 0001-01-01.
    constexpr std::int64_t kMarch9 = 638456151361230000;
    // The flag only decides whether a "Z" follows the text; the digits stay the same.
    EXPECT_EQ(SerTimeText(kMarch9, false), "2024-03-09T21:05:36.123");
    EXPECT_EQ(SerTimeText(kMarch9, true), "2024-03-09T21:05:36.123Z");
    // Count 1 is 100 ns and is cut to .000, yet it is a valid time, while 0 below gives none.
    EXPECT_EQ(SerTimeText(1, true), "0001-01-01T00:00:00.000Z");
    // 2024-02-29T23:59:59.9999999: milliseconds are cut, never rounded into
    // the next day.
    EXPECT_EQ(SerTimeText(638448479999999999, false), "2024-02-29T23:59:59.999");
    // The last count of the year 9999; one more, tested below, gives no text.
    EXPECT_EQ(SerTimeText(3155378975999999999, true), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(SerTimeText(0, true), std::nullopt);
    EXPECT_EQ(SerTimeText(-1, true), std::nullopt);
    EXPECT_EQ(SerTimeText(3155378976000000000, true), std::nullopt);
    // The extremes must give nothing as well, without overflowing on the way.
    EXPECT_EQ(SerTimeText(kMin, true), std::nullopt);
    EXPECT_EQ(SerTimeText(kMax, true), std::nullopt);
}

}  // namespace
}  // namespace quorvale
