// The line told for each capture: what it says of the capture's facts,
// sharpness beside the night's best, warnings and the disk's room.

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "watch/NightLine.h"

namespace quorvale::testing {
namespace {

// 2024-03-09 21:05:36 UTC.
constexpr std::time_t kHandled = 1'710'018'336;

// The cases below fill these fields by position, so a field added or moved here shifts every one
// of them.
struct LineCase {
    // Becomes the end of the test's name, so it must be unique among the cases and hold only
    // letters, digits or underscores.
    const char* Name;
    // Edits the report from Capture() before the line is made; {} leaves it empty and the capture
    // as it is.
    std::function<void(CaptureReport&)> Shape;
    // The best before this capture. With none, or with 0.02 against 0.0213, the line says "the
    // night's best"; against 0.0229 it gives 0.0213 / 0.0229, or 93 %.
    std::optional<NightBest> Best;
    // Half the disk free adds nothing to the line. 31 GB of 1000 does, and so does 5 GB of 20, a
    // quarter free but room for only 3 more. The count is rounded down: 31,000,000,000 /
    // 1,474,560,178 is 21.02, told as 21.
    std::optional<DiskRoom> Room;
    bool Again = false;
    // Compared whole, so a change to any wording, spacing or rounding in the line fails the case.
    std::string Line;
};

// A whole capture of 2400 frames at 80 frames a second, its sharpest
// sampled frame 0.0213.
CaptureReport Capture() {
    CaptureReport r;
    r.Name = "Jupiter_210536.ser";
    r.Info.Path = "/night/Jupiter_210536.ser";
    // The 178-byte SER header and 2400 frames of 614,400 bytes each.
    r.Info.Size = 1'474'560'178;
    r.Info.Header.FrameCount = 2400;
    r.Info.FramesPresent = 2400;
    SerTimestampFacts t;
    // 2400 stamps span 2399 intervals: 2399 / 80 = 29.9875 s.
    t.DurationS = 29.9875;
    t.Fps = 80.0;
    r.Info.Timestamps = t;
    for (int f = 1; f <= 3; ++f) {
        FrameSample s;
        s.Frame = f * 1000;
        s.Measures.Sharpness = f == 2 ? 0.0213 : 0.015;
        r.Samples.push_back(s);
    }
    // The sample given 0.0213 above, so findings and samples agree.
    r.Findings.BestFrame = 2000;
    return r;
}

class CaptureLines : public ::testing::TestWithParam<LineCase> {
protected:
    // Runs once before the suite's first case. In UTC, kHandled reads 21:05:36 whatever zone the
    // machine is set to.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_P(CaptureLines, SayWhatTheImagerNeedsToKnow) {
    const LineCase& c = GetParam();
    // Built afresh for each case, so what one Shape changes can't reach another.
    CaptureReport report = Capture();
    // Calling an empty std::function throws, hence the check.
    if (c.Shape) c.Shape(report);
    EXPECT_EQ(CaptureLine(kHandled, report, c.Again, c.Best, c.Room), c.Line);
}

// Decimal, as the line counts: 31 * kGB is told as 31.00 GB.
constexpr std::uint64_t kGB = 1'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureLines,
    ::testing::Values(
        LineCase{"FirstOfTheNight",
                 {},
                 std::nullopt,
                 std::nullopt,
                 false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, no dropped frames, sharpness 0.0213 "
                 "(the night's best), no warnings"},
        LineCase{"BelowTheBest",
                 {},
                 NightBest{0.0229, "Jupiter_2059.ser"},
                 std::nullopt,
                 false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, no dropped frames, sharpness 0.0213 (93 % "
                 "of the best, Jupiter_2059.ser), no warnings"},
        LineCase{"ANewBest",
                 {},
                 NightBest{0.02, "Jupiter_2059.ser"},
                 std::nullopt,
                 true,
                 "21:05:36 Jupiter_210536.ser (again): 2400 frames, 80.00 frames/s, no dropped frames, sharpness "
                 "0.0213 (the night's best), no warnings"},
        LineCase{"CutShortAndDropped",
                 [](CaptureReport& r) {
                     // The header still promises 2400, which gives "1210 of 2400 frames".
                     r.Info.FramesPresent = 1210;
                     r.Info.CutShort = true;
                     // Without time stamps, both the frame rate and the dropped-frame part give
                     // way to "no time stamps".
                     r.Info.Timestamps.reset();
                     // Set by hand, since nothing here derives warnings from the facts; the line
                     // names them in this order.
                     r.Warnings = {Warning::CutShort, Warning::Cloud};
                 },
                 std::nullopt, std::nullopt, false,
                 "21:05:36 Jupiter_210536.ser: 1210 of 2400 frames (cut short), no time stamps, sharpness 0.0213 "
                 "(the night's best), warnings: cut-short, cloud"},
        LineCase{"OneGap",
                 [](CaptureReport& r) {
                     // Relies on the time stamps Capture() filled in; a single gap is told in the
                     // singular.
                     r.Info.Timestamps->DroppedGaps = 1;
                     r.Warnings = {Warning::DroppedFrames};
                 },
                 std::nullopt, std::nullopt, false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, 1 dropped-frame gap, sharpness 0.0213 "
                 "(the night's best), warnings: dropped-frames"},
        LineCase{"NothingToMeasure",
                 [](CaptureReport& r) {
                     // Both counts go to zero, so the line reads "0 frames" and not "0 of 2400
                     // frames".
                     r.Info.FramesPresent = r.Info.Header.FrameCount = 0;
                     r.Info.Timestamps.reset();
                     r.Samples.clear();
                     // Clears BestFrame too, which would otherwise still name frame 2000 with no
                     // samples left.
                     r.Findings = {};
                 },
                 std::nullopt, std::nullopt, false,
                 "21:05:36 Jupiter_210536.ser: 0 frames, no time stamps, no frame to measure, no warnings"},
        LineCase{"RoomEnough",
                 {},
                 std::nullopt,
                 DiskRoom{500 * kGB, 1000 * kGB, 1'474'560'178},
                 false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, no dropped frames, sharpness 0.0213 "
                 "(the night's best), no warnings"},
        LineCase{"UnderATenth",
                 {},
                 std::nullopt,
                 DiskRoom{31 * kGB, 1000 * kGB, 1'474'560'178},
                 false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, no dropped frames, sharpness 0.0213 "
                 "(the night's best), no warnings; disk: room for 21 more like it (31.00 GB free)"},
        LineCase{"UnderFiveCaptures",
                 {},
                 std::nullopt,
                 DiskRoom{5 * kGB, 20 * kGB, 1'474'560'178},
                 false,
                 "21:05:36 Jupiter_210536.ser: 2400 frames, 80.00 frames/s, no dropped frames, sharpness 0.0213 "
                 "(the night's best), no warnings; disk: room for 3 more like it (5.00 GB free)"},
        LineCase{"NotACapture",
                 [](CaptureReport& r) {
                     // With an error set, the line is only the time and this text, though the
                     // report still holds frames, samples and a warning.
                     r.Info.Error = "/night/notes.ser: not a SER file (it does not start with \"LUCAM-RECORDER\")";
                     r.Warnings = {Warning::NotACapture};
                 },
                 std::nullopt, std::nullopt, false,
                 "21:05:36 ERROR: /night/notes.ser: not a SER file (it does not start with \"LUCAM-RECORDER\")"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quorvale::testing
