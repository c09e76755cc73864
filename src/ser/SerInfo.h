#pragma once
// The facts of one SER capture: what `quorvale-cli info` prints, and the
// JSON object of one capture that `info --json` lists (and other commands may
// extend with keys of their own).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ser/SerCapture.h"
#include "ser/SerHeader.h"
#include "ser/SerTime.h"

namespace quorvale {

// What the trailer of per-frame UTC time stamps tells, when it is whole and
// not damaged (SerTime.h).
struct SerTimestampFacts {
    double DurationS = 0;  // last - first
    // (frames - 1) / duration; nothing when the duration is not above 0.
    std::optional<double> Fps;
    // Dropped-frame gaps: intervals between neighbouring stamps longer than
    // 1.5 x the median interval (none when the median is not above 0), and
    // the longest of them (0 without one).
    std::int64_t DroppedGaps = 0;
    double LongestGapS = 0;
    std::int64_t Backwards = 0;  // intervals below 0
};

struct SerInfo {
    std::string Path;   // as given: the system's bytes
    std::string Error;  // why it is no capture, or cannot be read; empty when it is one
    bool Ok() const { return Error.empty(); }
    std::optional<std::int64_t> Size;  // bytes, when the file could be opened

    // The rest only when Ok().
    SerHeader Header;
    std::int64_t FramesPresent = 0;
    bool CutShort = false;
    std::optional<SerTimestampFacts> Timestamps;
};

// Reads the facts of the file at `path`. A file that cannot be opened or read
// or is no SER capture gives Error (its reason after the path, "<path>:
// not a SER file (...)"), never an exception; only exhausted memory throws.
// Reads the header and the trailer, never a frame; the trailer in pieces, so
// memory stays flat whatever the capture's length.
SerInfo ReadSerInfo(const std::string& path);

// The facts of a capture's trailer, or nothing without one or when it is
// damaged: its duration or an interval between neighbouring stamps does not
// fit in 64 bits.
std::optional<SerTimestampFacts> ReadTimestampFacts(const SerCapture& capture);

// One capture as a JSON object with exactly these keys, in this order: file, ok, error, size,
// colour, width, height, depth, big_endian, frames_declared, frames_present,
// cut_short, observer, instrument, telescope, start_local, start_utc,
// timestamps, duration_s, fps, dropped_gaps, longest_gap_s, backwards
// (an ordered_json, so that keys a caller adds come after them).
// Texts are valid UTF-8 (bytes that are not become U+FFFD), so the object
// dumps with any error handler. A file that is no capture has file, ok
// (false), error and size (null when it could not be opened); every other key
// is null. Without time stamps, timestamps is false and the numbers taken
// from them are null; start_local and start_utc are null when the header has
// no such time.
nlohmann::ordered_json SerInfoJson(const SerInfo& info);

}  // namespace quorvale
