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
    std::int32_t luId = 0;
    std::string observer = {}, instrument = {}, telescope = {};  // at most 40 bytes each, padded with NULs
    std::int64_t startLocal = 0, startUtc = 0;
};

inline void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
    const auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

inline void PutInt64(std::string& bytes, std::size_t offset, std::int64_t value) {
    const auto v = std::uint64_t(value);
    for (int i = 0; i < 8; ++i) bytes[offset + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A 178-byte header followed by `frames` (frame 1 and whatever comes after).
inline std::string SerBytes(const SerHeaderFields& h, const std::string& frames = {}) {
    std::string bytes(178, '\0');
    bytes.replace(0, 14, "LUCAM-RECORDER");
    PutInt32(bytes, 14, h.luId);
    PutInt32(bytes, 18, h.colorId);
    PutInt32(bytes, 22, h.byteOrder);
    PutInt32(bytes, 26, h.width);
    PutInt32(bytes, 30, h.height);
    PutInt32(bytes, 34, h.depth);
    PutInt32(bytes, 38, h.frameCount);
    bytes.replace(42, h.observer.size(), h.observer);
    bytes.replace(82, h.instrument.size(), h.instrument);
    bytes.replace(122, h.telescope.size(), h.telescope);
    PutInt64(bytes, 162, h.startLocal);
    PutInt64(bytes, 170, h.startUtc);
    return bytes + frames;
}

// Samples as a frame stores them: one byte each up to 8 bits, otherwise a
// 16-bit word, little- or big-endian.
inline std::string SampleBytes(const std::vector<int>& samples, int depth, bool bigEndian = false) {
    std::string bytes;
    for (const int s : samples) {
        if (depth <= 8) {
            bytes += char(s & 0xFF);
        } else if (bigEndian) {
            bytes += char((s >> 8) & 0xFF);
            bytes += char(s & 0xFF);
        } else {
            bytes += char(s & 0xFF);
            bytes += char((s >> 8) & 0xFF);
        }
    }
    return bytes;
}

// The trailer of per-frame time stamps (100-ns counts, little-endian).
inline std::string TrailerBytes(const std::vector<std::int64_t>& stamps) {
    std::string bytes(stamps.size() * 8, '\0');
    for (std::size_t i = 0; i < stamps.size(); ++i) PutInt64(bytes, 8 * i, stamps[i]);
    return bytes;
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
