// What a report says in words, value by value: sizes at the unit switches,
// each capture's facts, its warnings in their order and their texts, and
// the summary of the night.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/ReportText.h"

namespace quorvale::testing {
namespace {

// 2024-03-09T21:05:36.123 in 100-ns counts since 0001-01-01.
constexpr std::int64_t kMarch9 = 638456151361230000;
// Header times count 100 ns steps, so a second is ten million of them; adding 3600 * kSecond to a
// time moves it one hour on.
constexpr std::int64_t kSecond = 10'000'000;

using Facts = std::vector<ReportFact>;

// A capture of `width` x `height` with every frame it declares.
CaptureReport Capture(std::int32_t colourId, int width, int height, int depth, std::int64_t frames) {
    // Declared and present frames start out equal, and size, time stamps, samples and findings
    // stay as constructed. Each test then sets just the fields whose lines it expects. CutShort is
    // a flag of its own, so a test of a truncated file has to set it as well as lower
    // FramesPresent.
    CaptureReport r;
    r.Info.Path = "/night/capture.ser";
    r.Info.Header.Signature = true;
    r.Info.Header.ColourId = colourId;
    r.Info.Header.Width = width;
    r.Info.Header.Height = height;
    r.Info.Header.PixelDepth = depth;
    r.Info.Header.FrameCount = std::int32_t(frames);
    r.Info.FramesPresent = frames;
    return r;
}

// A non-empty error is what marks the file as no capture. `size` is empty for a file that could
// not even be opened.
CaptureReport NoCapture(std::optional<std::int64_t> size,
                        const std::string& error = "/night/notes.ser: not a SER file") {
    CaptureReport r;
    r.Info.Path = "/night/notes.ser";
    r.Info.Error = error;
    r.Info.Size = size;
    return r;
}

// ---- Sizes ---------------------------------------------------------------------

struct SizeCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    std::string name;
    std::int64_t bytes;
    std::string text;
};

class SizeText : public ::testing::TestWithParam<SizeCase> {};

// A file that is no capture has its size as its one fact, so the comparison sees the size's
// wording and nothing else.
TEST_P(SizeText, InDecimalUnits) {
    EXPECT_EQ(CaptureFacts(NoCapture(GetParam().bytes)), (Facts{{"Size", GetParam().text}}));
}

// From 1 kB up, three significant digits are kept: 1234 / 1000 = 1.234 gives "1.23 kB", 99'900
// gives "99.9 kB". Plain bytes have no decimals, and 1 alone takes the singular. Petabytes are the
// last unit, so there the whole part grows instead: 2^63 - 1 bytes are 9223.37 PB, shown as "9223
// PB".
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeText,
    ::testing::Values(SizeCase{"nothing", 0, "0 bytes"}, SizeCase{"one", 1, "1 byte"}, SizeCase{"two", 2, "2 bytes"},
                      SizeCase{"most_bytes", 999, "999 bytes"}, SizeCase{"first_kilobyte", 1000, "1.00 kB"},
                      SizeCase{"two_decimals", 1234, "1.23 kB"}, SizeCase{"below_ten", 9990, "9.99 kB"},
                      SizeCase{"ten_has_one_decimal", 10'000, "10.0 kB"},
                      SizeCase{"below_a_hundred", 99'900, "99.9 kB"}, SizeCase{"a_hundred_has_none", 100'000, "100 kB"},
                      SizeCase{"most_kilobytes", 999'000, "999 kB"}, SizeCase{"first_megabyte", 1'000'000, "1.00 MB"},
                      SizeCase{"a_night_of_jupiter", 1'474'560'178, "1.47 GB"},
                      SizeCase{"first_terabyte", 1'000'000'000'000, "1.00 TB"},
                      SizeCase{"first_petabyte", 1'000'000'000'000'000, "1.00 PB"},
                      SizeCase{"no_unit_above_petabytes", 1'000'000'000'000'000'000, "1000 PB"},
                      SizeCase{"largest", std::numeric_limits<std::int64_t>::max(), "9223 PB"}),
    [](const auto& info) { return info.param.name; });

// The error's text is not a fact: it reaches the reader through the NotACapture warning, so this
// list is empty.
TEST(CaptureFacts, AFileThatCannotBeOpenedHasNone) {
    EXPECT_EQ(CaptureFacts(NoCapture(std::nullopt)), Facts{});
}

// ---- A capture's facts -----------------------------------------------------------

struct FactsCase {
    std::string name;
    CaptureReport report;
    Facts facts;
};

class CaptureFactsOf : public ::testing::TestWithParam<FactsCase> {};

// The lists are compared whole, so a line that is missing, extra or out of order fails as a wrong
// value does.
TEST_P(CaptureFactsOf, AreTheCardsLabelsAndValues) {
    EXPECT_EQ(CaptureFacts(GetParam().report), GetParam().facts);
}

FactsCase Jupiter() {
    CaptureReport r = Capture(8, 640, 480, 12, 2400);
    // 178 bytes of header and 2400 frames of 640 x 480 samples, two bytes each as 12 bits need:
    // 178 + 2400 x 614400.
    r.Info.Size = 1'474'560'178;
    r.Info.Header.Instrument = "ZWO ASI224MC";
    r.Info.Header.Telescope = "C11";
    r.Info.Header.StartUtc = kMarch9;
    r.Info.Header.StartLocal = kMarch9 + 3600 * kSecond;
    // In order: duration in seconds, frames per second, number of gaps, longest gap in seconds,
    // and steps back in time. The last is 0, so its line is left out.
    r.Info.Timestamps = SerTimestampFacts{29.987, 80.0, 2, 0.038, 0};
    // Only the number of samples counts here. With 100 measured of 2400 present the line adds
    // "evenly spread"; where every present frame is measured, as in the next case, it does not.
    r.Samples.resize(100);
    r.Findings.BestFrame = 1234;
    return {"every_fact",
            r,
            {{"Size", "1.47 GB"},
             {"Picture", "bayer-rggb, 640 \u00D7 480, 12 bits, little-endian"},
             {"Frames", "2400 of 2400"},
             {"Camera", "ZWO ASI224MC"},
             {"Telescope", "C11"},
             {"Start", "2024-03-09 21:05:36 UTC"},
             {"Start (local)", "2024-03-09 22:05:36"},
             {"Duration", "29.99 s, 80.00 frames/s"},
             {"Dropped frames", "2 gaps, the longest 0.038 s"},
             {"Measured", "100 frames, evenly spread"},
             {"Sharpest", "frame 1234"}}};
}

FactsCase CutShortWithoutTimes() {
    CaptureReport r = Capture(0, 3, 2, 1, 10);
    // Eight whole frames of 3 x 2 one-byte samples after the header: 178 + 48 = 226. Samples that
    // fit in a byte have no byte order to name, so the picture's line ends at "1 bit".
    r.Info.Size = 178 + 8 * 6;
    r.Info.FramesPresent = 8;
    r.Info.CutShort = true;
    r.Info.Header.Observer = "Jo";
    r.Samples.resize(8);
    r.Findings.BestFrame = 3;
    return {"cut_short_without_time_stamps",
            r,
            {{"Size", "226 bytes"},
             {"Picture", "mono, 3 \u00D7 2, 1 bit"},
             {"Frames", "8 of 10 (cut short)"},
             {"Observer", "Jo"},
             {"Time stamps", "none"},
             {"Measured", "8 frames"},
             {"Sharpest", "frame 3"}}};
}

FactsCase ClockSetBack() {
    CaptureReport r = Capture(100, 2, 2, 16, 1);
    // One frame of 2 x 2 pixels, three samples each of two bytes, is 24 bytes; its time stamp
    // takes 8 more: 178 + 24 + 8 = 210.
    r.Info.Size = 178 + 24 + 8;
    r.Info.Header.ByteOrder = 1;
    // A negative duration is shown as it is, and without a rate the "frames/s" part is dropped.
    r.Info.Timestamps = SerTimestampFacts{-0.7, std::nullopt, 1, 0.25, 1};
    r.Samples.resize(1);
    return {"time_stamps_going_back",
            r,
            {{"Size", "210 bytes"},
             {"Picture", "rgb, 2 \u00D7 2, 16 bits, big-endian"},
             {"Frames", "1 of 1"},
             {"Duration", "-0.70 s"},
             {"Dropped frames", "1 gap, the longest 0.250 s"},
             {"Time stamps going back", "1"},
             {"Measured", "1 frame"}}};
}

FactsCase SteadyWithoutSamples() {
    CaptureReport r = Capture(101, 4, 4, 8, 3);
    r.Info.Size = 1000;
    // Three frames are two intervals, 2 / 0.04 s = 50 frames/s. Time stamps without a gap give
    // "Dropped frames: none", whereas a capture with no time stamps gets "Time stamps: none" and
    // no line on dropped frames.
    r.Info.Timestamps = SerTimestampFacts{0.04, 50.0, 0, 0, 0};
    return {"steady_nothing_measured",
            r,
            {{"Size", "1.00 kB"},
             {"Picture", "bgr, 4 \u00D7 4, 8 bits"},
             {"Frames", "3 of 3"},
             {"Duration", "0.04 s, 50.00 frames/s"},
             {"Dropped frames", "none"}}};
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureFactsOf,
                         ::testing::Values(Jupiter(), CutShortWithoutTimes(), ClockSetBack(), SteadyWithoutSamples()),
                         [](const auto& info) { return info.param.name; });

// ---- Warnings ----------------------------------------------------------------------

TEST(Warnings, ComeInTheirOrderWithTheirTexts) {
    CaptureReport r = Capture(0, 64, 48, 8, 10);
    r.Info.FramesPresent = 8;
    r.Info.CutShort = true;
    r.Info.Timestamps = SerTimestampFacts{1.0, 9.0, 2, 0.04, 0};
    // Three frames in a row are joined into a range, "1–3", and 7 stands alone; the two neighbours
    // 9 and 10 below are still listed one by one.
    r.Findings.CloudFrames = {1, 2, 3, 7};
    r.Findings.DriftFrames = {9, 10};
    const std::vector<Warning> all{Warning::CutShort, Warning::DroppedFrames, Warning::Cloud, Warning::Drift};
    ASSERT_EQ(WarningsOf(r), all);
    // Runs parallel to `all`: a warning added to one needs its entry in the other, or the loop
    // pairs the wrong texts or reads past the end.
    const std::vector<std::string> texts{
        "Cut short: 8 of 10 frames are in the file.",
        "Dropped frames: 2 gaps in the time stamps, the longest 0.040 s.",
        "Cloud: frames 1\u20133, 7 are darker than half the median brightness.",
        "Drift: the object's centre is within 5 % of the frame's edge in frames 9, 10.",
    };
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(WarningText(r, all[i]), texts[i]);

    r.Info.Timestamps->DroppedGaps = 1;
    EXPECT_EQ(WarningText(r, Warning::DroppedFrames), "Dropped frames: 1 gap in the time stamps, the longest 0.040 s.");
    // Time stamps without a gap, nothing cut, no cloud: drift alone.
    r.Info.Timestamps->DroppedGaps = 0;
    // FramesPresent is still 8 of 10, so the warning follows the flag and not the two counts.
    r.Info.CutShort = false;
    r.Findings.CloudFrames.clear();
    EXPECT_EQ(WarningsOf(r), std::vector<Warning>{Warning::Drift});
    r.Findings.DriftFrames.clear();
    EXPECT_EQ(WarningsOf(r), std::vector<Warning>{});

    // A file that is no capture says so alone, in its error's words.
    CaptureReport none = NoCapture(6);
    // A cloud frame that would bring a warning of its own in a real capture; the error must
    // suppress it.
    none.Findings.CloudFrames = {1};
    EXPECT_EQ(WarningsOf(none), std::vector<Warning>{Warning::NotACapture});
    EXPECT_EQ(WarningText(none, Warning::NotACapture), "/night/notes.ser: not a SER file");
}

// ---- The night -----------------------------------------------------------------------

TEST(NightSummary, CountsWhatThePresentFramesAndNamedCamerasSay) {
    // Listed ahead of `earlier` although it starts ten minutes after it, so the first and last
    // capture must come from the start times and not from the list's order.
    CaptureReport later = Capture(8, 640, 480, 12, 2400);
    later.Info.Size = 1'474'560'178;
    later.Info.Header.Instrument = "ZWO ASI224MC";
    later.Info.Header.StartUtc = kMarch9 + 600 * kSecond;
    CaptureReport earlier = Capture(0, 3, 2, 8, 10);
    earlier.Info.Size = 999;
    earlier.Info.FramesPresent = 8;
    earlier.Info.CutShort = true;
    earlier.Info.Header.Instrument = "ZWO ASI462MM";
    earlier.Info.Header.StartUtc = kMarch9;
    // It has no start time and takes no part in the first and last capture. Its camera is the same
    // as `later`'s and must be named once.
    CaptureReport undated = Capture(0, 3, 2, 8, 2);
    undated.Info.Size = 1000;
    undated.Info.Header.Instrument = "ZWO ASI224MC";
    const std::vector<CaptureReport> night{later, earlier, NoCapture(6), undated};

    const ReportSummary summary = NightSummary({"/captures/2024-03-09"}, night, "quorvale-cli 1.0");
    EXPECT_EQ(summary.Title, "Captures in 2024-03-09");
    EXPECT_EQ(summary.Generator, "quorvale-cli 1.0");
    // 1474560178 + 999 + 6 + 1000 bytes; 2400 + 8 + 2 frames.
    EXPECT_EQ(summary.Facts, (Facts{{"Folder", "/captures/2024-03-09"},
                                    {"Captures", "3 (and 1 file that is not one)"},
                                    {"Frames", "2410"},
                                    {"Total size", "1.47 GB"},
                                    {"First capture", "2024-03-09 21:05:36 UTC"},
                                    {"Last capture", "2024-03-09 21:15:36 UTC"},
                                    {"Cameras", "ZWO ASI224MC, ZWO ASI462MM"}}));

    // Several folders are counted in the title and listed in the facts. With no capture among the
    // files, the lines for the first and last one are left out, while the files' bytes still add
    // up: 6 + 1 = 7.
    const ReportSummary two = NightSummary({"/a", "/b"}, {NoCapture(6), NoCapture(1)}, "");
    EXPECT_EQ(two.Title, "Captures in 2 folders");
    EXPECT_EQ(two.Facts, (Facts{{"Folders", "/a, /b"},
                                {"Captures", "0 (and 2 files that are not one)"},
                                {"Frames", "0"},
                                {"Total size", "7 bytes"},
                                {"Cameras", "none named"}}));
    // The title normally takes the path's last component; the root has none, so the path itself
    // stands in.
    EXPECT_EQ(NightSummary({"/"}, {}, "").Title, "Captures in /");
}

}  // namespace
}  // namespace quorvale::testing
