#pragma once
// The line `watch` prints for each capture, for the imager at the telescope
// or logged in over SSH: was it worth it? When it was handled, its name, its
// frames, frame rate and dropped frames, how sharp its sharpest sampled
// frame is beside the sharpest of the night so far, the report's warning
// codes, and, when the disk is filling, how many more such captures fit.
//
//   21:09:40 Jupiter_210820.ser: 2400 frames, 79.98 frames/s, 2 dropped-frame gaps,
//       sharpness 0.0198 (93 % of the best, Jupiter_210536.ser), warnings: dropped-frames
//
// (one line). Text for people: numbers in the C locale's notation.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "report/NightReport.h"

namespace quorvale {

// Free room on the captures' disk, and the size of the last capture.
struct DiskRoom {
    std::uint64_t Free = 0;   // bytes an unprivileged writer may still use
    std::uint64_t Total = 0;  // the file system's size
    std::int64_t LastSize = 0;
};

// True when the room is low: under a tenth of the disk, or under five
// captures of the last one's size.
bool RoomIsLow(const DiskRoom& room);

// The sharpest sampled frame's sharpness, when one was measured.
std::optional<double> BestSharpness(const CaptureReport& report);

struct NightBest {
    double Sharpness = 0;
    std::string Name;
};

// The line of a capture measured (a file that is no capture gets an ERROR
// line naming it and why). `best` is the night's best before this capture;
// `room`, when given, is told only when it is low.
std::string CaptureLine(std::time_t handled, const CaptureReport& report, bool again,
                        const std::optional<NightBest>& best, const std::optional<DiskRoom>& room);

// "21:09:40": `when` in local time.
std::string LocalClockText(std::time_t when);

}  // namespace quorvale
