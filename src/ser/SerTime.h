#pragma once
// Times of SER captures: the header's start times and the trailer's stamps
// are counts of 100 ns since 0001-01-01 (UTC, or local for the header's
// local time), held in signed 64 bits.
//
// A damaged file may hold any 64-bit value there, so the difference of two
// of them can overflow. Every duration of a capture goes through TickSpan
// (or SecondsBetween), which gives nothing where the difference does not
// fit, never a wrapped or clamped number. What a command makes of that
// nothing, so that all say the same:
//   - a trailer whose duration or any interval between neighbouring stamps
//     does not fit is damaged, and the capture counts as having no time
//     stamps (`info`'s facts; ReadTimestampFacts);
//   - a single time that cannot be had is none: null in JSON, left out in
//     text (a report's sample time of a frame).

#include <cstdint>
#include <optional>
#include <string>

namespace quorvale {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// `to` - `from` in ticks, or nothing when it does not fit in 64 bits.
constexpr std::optional<std::int64_t> TickSpan(std::int64_t from, std::int64_t to) {
    std::int64_t span = 0;
    if (__builtin_sub_overflow(to, from, &span)) return std::nullopt;
    return span;
}

constexpr double TickSeconds(std::int64_t ticks) {
    return double(ticks) / double(kTicksPerSecond);
}

// The seconds from `from` to `to`, or nothing when their span does not fit.
constexpr std::optional<double> SecondsBetween(std::int64_t from, std::int64_t to) {
    const auto span = TickSpan(from, to);
    if (!span) return std::nullopt;
    return TickSeconds(*span);
}

// A header time in ISO 8601 with milliseconds, "2024-03-09T21:05:36.123",
// with "Z" after it for UTC; nothing for 0 (no time set) or a count outside
// the years 1 to 9999.
std::optional<std::string> SerTimeText(std::int64_t ticks, bool utc);

}  // namespace quorvale
