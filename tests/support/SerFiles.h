#pragma once
// SER captures built byte by byte: a header with the fields a test sets,
// then the frames it gives.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "FileBytes.h"

namespace quorvale::testing {

struct SerHeaderFields {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::int32_t colorId = 0;
    std::int32_t byteOrder = 0;
    std::int32_t frameCount = 1;
};

inline void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
    const auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A 178-byte header followed by `frames` (frame 1 and whatever comes after).
inline std::string SerBytes(const SerHeaderFields& h, const std::string& frames = {}) {
    std::string bytes(178, '\0');
    bytes.replace(0, 14, "LUCAM-RECORDER");
    PutInt32(bytes, 18, h.colorId);
    PutInt32(bytes, 22, h.byteOrder);
    PutInt32(bytes, 26, h.width);
    PutInt32(bytes, 30, h.height);
    PutInt32(bytes, 34, h.depth);
    PutInt32(bytes, 38, h.frameCount);
    return bytes + frames;
}

// A local time of day on a fixed date, as a file's modification time.
inline std::time_t LocalTime(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace quorvale::testing
