/*
 * Turns a tick count into ISO 8601 text by splitting it into whole days, which give the date, and
 * a remainder, which gives the time of day.
 */
#include "ser/SerTime.h"

#include <chrono>
#include <cstdio>

namespace quorvale {
namespace {

constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// 9999-12-31T23:59:59.9999999, the last time the counts may give.
constexpr std::int64_t kLastTick = 3'155'378'975'999'999'999;

}  // namespace

std::optional<std::string> SerTimeText(std::int64_t ticks, bool utc) {
    using namespace std::chrono;
    if (ticks < 1 || ticks > kLastTick) return std::nullopt;
    const year_month_day date{sys_days{year{1} / January / 1} + days{ticks / kTicksPerDay}};
    // The division drops the rest of a millisecond, so 23:59:59.9999999 ends in .999 and never
    // rolls into the next day.
    const std::int64_t ms = ticks % kTicksPerDay / 10'000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%s", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(ms / 3'600'000), int(ms / 60'000 % 60), int(ms / 1000 % 60), int(ms % 1000),
                  utc ? "Z" : "");
    return std::string(text);
}

}  // namespace quorvale
