/*
 * Puts a capture's header, time stamps and findings into the words of a report. For one capture,
 * WarningsOf chooses the warning codes, WarningText words one of them, and CaptureFacts builds the
 * label and value pairs. For the night, each file is first reduced to a SummaryPart and
 * PartsSummary adds the parts up, so NightSummary and a caller that kept only the parts get the
 * same text. Nothing is kept between calls, and a file whose SerInfo is not Ok() adds little
 * beyond its error and its size.
 */
#include "report/ReportText.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "report/HtmlText.h"

namespace quorvale {
namespace {

// "2024-03-09 21:05:36 UTC" from the ISO text of a header time.
std::string TimeText(std::int64_t ticks, bool utc) {
    const auto text = SerTimeText(ticks, utc);
    if (!text) return {};
    // The first 19 characters end at the whole seconds, as in 2024-03-09T21:05:36, so whatever
    // follows them is dropped; index 10 is the separator between date and time.
    std::string shown = text->substr(0, 19);
    shown[10] = ' ';
    return shown + (utc ? " UTC" : "");
}

// Only a count of exactly 1 takes the singular: 0 reads "0 gaps".
std::string Plural(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = double(bytes) / 1000;
    // The loop needs no end condition: at PB the text without decimals is returned however long it
    // is, so the largest 64-bit size still ends, at about 18447 PB, and kUnits is not read past
    // its end.
    for (std::size_t unit = 0;; ++unit, value /= 1000) {
        // Three figures, as the value shows once rounded: 9.999 kB is
        // "10.0 kB" and 999,999 bytes "1.00 MB", never "10.00" or "1000".
        for (int decimals = 2; decimals >= 0; --decimals) {
            const std::string text = FixedNumber(value, decimals);
            // Digits are counted in the rounded text, not in the value. For 12,345 bytes two
            // decimals make four figures, so "12.3" with one decimal is taken. For 999,999 bytes
            // even "1000" has four, so the value moves on to MB and gives "1.00".
            const std::size_t digits = text.find('.') == std::string::npos ? text.size() : text.find('.');
            if (digits + std::size_t(decimals) <= 3 || (decimals == 0 && unit + 1 == std::size(kUnits)))
                return text + " " + kUnits[unit];
            if (decimals == 0) break;
        }
    }
}

std::vector<Warning> WarningsOf(const CaptureReport& report) {
    std::vector<Warning> warnings;
    // Returns before the other fields are looked at, so this code never stands beside another one.
    if (!report.Info.Ok()) return {Warning::NotACapture};
    if (report.Info.CutShort) warnings.push_back(Warning::CutShort);
    if (report.Info.Timestamps && report.Info.Timestamps->DroppedGaps > 0) warnings.push_back(Warning::DroppedFrames);
    if (!report.Findings.CloudFrames.empty()) warnings.push_back(Warning::Cloud);
    if (!report.Findings.DriftFrames.empty()) warnings.push_back(Warning::Drift);
    return warnings;
}

// A start counts only if SerTimeText can show it, so TimeText has a text for the ticks returned
// here.
std::optional<std::int64_t> StartTicks(const SerInfo& info) {
    if (!info.Ok() || !SerTimeText(info.Header.StartUtc, true)) return std::nullopt;
    return info.Header.StartUtc;
}

// Expects a code that WarningsOf gave for the same report: the dropped-frames case reads
// Timestamps without checking that it is there.
std::string WarningText(const CaptureReport& report, Warning warning) {
    const SerInfo& info = report.Info;
    switch (warning) {
        case Warning::CutShort:
            return "Cut short: " + std::to_string(info.FramesPresent) + " of " +
                   std::to_string(info.Header.FrameCount) + " frames are in the file.";
        case Warning::DroppedFrames:
            return "Dropped frames: " + Plural(info.Timestamps->DroppedGaps, "gap", "gaps") +
                   " in the time stamps, the longest " + FixedNumber(info.Timestamps->LongestGapS, 3) + " s.";
        // The limits named here and in the drift text are only words; the frames arrive already
        // chosen in Findings, so a change of those rules must be repeated in these sentences.
        case Warning::Cloud:
            return "Cloud: frames " + FrameRanges(report.Findings.CloudFrames) +
                   " are darker than half the median brightness.";
        case Warning::Drift:
            return "Drift: the object's centre is within 5 % of the frame's edge in frames " +
                   FrameRanges(report.Findings.DriftFrames) + ".";
        case Warning::NotACapture:
            return info.Error;
    }
    return {};
}

std::vector<ReportFact> CaptureFacts(const CaptureReport& report) {
    const SerInfo& info = report.Info;
    std::vector<ReportFact> facts;
    // Comes before the Ok() check, so a file that is no capture still shows its size. A negative
    // size is raised to 0, since the cast to unsigned would make it enormous.
    if (info.Size) facts.emplace_back("Size", SizeText(std::uint64_t(std::max<std::int64_t>(*info.Size, 0))));
    if (!info.Ok()) return facts;
    const SerHeader& h = info.Header;
    std::string picture = h.ColourName() + ", " + std::to_string(h.Width) + " \u00D7 " + std::to_string(h.Height) +
                          ", " + Plural(h.PixelDepth, "bit", "bits");
    // Byte order means something only when a sample takes two bytes.
    if (h.BytesPerSample() == 2) picture += h.BigEndian() ? ", big-endian" : ", little-endian";
    facts.emplace_back("Picture", picture);
    facts.emplace_back("Frames", std::to_string(info.FramesPresent) + " of " + std::to_string(h.FrameCount) +
                                     (info.CutShort ? " (cut short)" : ""));
    if (!h.Instrument.empty()) facts.emplace_back("Camera", h.Instrument);
    if (!h.Telescope.empty()) facts.emplace_back("Telescope", h.Telescope);
    if (!h.Observer.empty()) facts.emplace_back("Observer", h.Observer);
    // The time is tested first because TimeText gives an empty string for one it can't show, which
    // would leave a label with no value.
    if (SerTimeText(h.StartUtc, true)) facts.emplace_back("Start", TimeText(h.StartUtc, true));
    if (SerTimeText(h.StartLocal, false)) facts.emplace_back("Start (local)", TimeText(h.StartLocal, false));
    if (const auto& t = info.Timestamps) {
        std::string duration = FixedNumber(t->DurationS, 2) + " s";
        // The rate is optional apart from the duration, so time stamps can be present without it.
        if (t->Fps) duration += ", " + FixedNumber(*t->Fps, 2) + " frames/s";
        facts.emplace_back("Duration", duration);
        facts.emplace_back("Dropped frames", t->DroppedGaps == 0
                                                 ? std::string("none")
                                                 : Plural(t->DroppedGaps, "gap", "gaps") + ", the longest " +
                                                       FixedNumber(t->LongestGapS, 3) + " s");
        if (t->Backwards > 0) facts.emplace_back("Time stamps going back", std::to_string(t->Backwards));
    } else {
        facts.emplace_back("Time stamps", "none");
    }
    // "evenly spread" is added only when fewer frames were measured than the file holds: 200
    // samples of 5000 frames get it, 200 of 200 don't.
    if (!report.Samples.empty())
        facts.emplace_back("Measured",
                           Plural(std::int64_t(report.Samples.size()), "frame", "frames") +
                               (report.Samples.size() < std::size_t(info.FramesPresent) ? ", evenly spread" : ""));
    if (report.Findings.BestFrame)
        facts.emplace_back("Sharpest", "frame " + std::to_string(*report.Findings.BestFrame));
    return facts;
}

// For a file that is no capture only Size is filled; the rest keeps its defaults.
SummaryPart SummaryPartOf(const SerInfo& info) {
    SummaryPart part;
    part.Size = info.Size;
    part.Capture = info.Ok();
    if (!part.Capture) return part;
    part.Frames = info.FramesPresent;
    part.Start = StartTicks(info);
    part.Camera = info.Header.Instrument;
    return part;
}

ReportSummary NightSummary(const std::vector<std::string>& folders, const std::vector<CaptureReport>& night,
                           const std::string& generator) {
    std::vector<SummaryPart> parts;
    parts.reserve(night.size());
    for (const CaptureReport& r : night) parts.push_back(SummaryPartOf(r.Info));
    return PartsSummary(folders, parts, generator);
}

ReportSummary PartsSummary(const std::vector<std::string>& folders, std::span<const SummaryPart> night,
                           const std::string& generator) {
    ReportSummary summary;
    summary.Generator = generator;
    summary.Title = folders.size() == 1 ? "Captures in " + ExtractFileName(folders[0])
                                        : "Captures in " + std::to_string(folders.size()) + " folders";
    // Only a single folder with an empty file name leaves the title bare, as an empty list gives
    // "0 folders", so folders[0] exists here.
    if (summary.Title == "Captures in ") summary.Title += folders[0];  // the root, "/"
    std::string folderList;
    for (const std::string& f : folders) folderList += (folderList.empty() ? "" : ", ") + f;
    summary.Facts.emplace_back(folders.size() == 1 ? "Folder" : "Folders", folderList);

    std::int64_t captures = 0, others = 0, frames = 0, bytes = 0;
    std::optional<std::int64_t> first, last;
    std::vector<std::string> cameras;
    for (const SummaryPart& r : night) {
        // Added before the capture check, so the total size includes files that are not captures.
        if (r.Size) bytes += *r.Size;
        if (!r.Capture) {
            ++others;
            continue;
        }
        ++captures;
        frames += r.Frames;
        if (const auto t = r.Start) {
            // The first start found seeds both ends through value_or. Starts of 50, 30 and 40
            // leave first at 30 and last at 50, so the order of the files doesn't matter.
            first = std::min(first.value_or(*t), *t);
            last = std::max(last.value_or(*t), *t);
        }
        const std::string& camera = r.Camera;
        // Cameras are listed once each, in the order first met; names must match exactly to count
        // as the same.
        if (!camera.empty() && std::find(cameras.begin(), cameras.end(), camera) == cameras.end())
            cameras.push_back(camera);
    }
    std::string count = std::to_string(captures);
    if (others > 0) count += " (and " + Plural(others, "file that is not one", "files that are not one") + ")";
    summary.Facts.emplace_back("Captures", count);
    summary.Facts.emplace_back("Frames", std::to_string(frames));
    summary.Facts.emplace_back("Total size", SizeText(std::uint64_t(std::max<std::int64_t>(bytes, 0))));
    // Both ends are set together, so testing first also covers last.
    if (first) {
        summary.Facts.emplace_back("First capture", TimeText(*first, true));
        summary.Facts.emplace_back("Last capture", TimeText(*last, true));
    }
    std::string cameraList;
    for (const std::string& c : cameras) cameraList += (cameraList.empty() ? "" : ", ") + c;
    summary.Facts.emplace_back("Cameras", cameraList.empty() ? "none named" : cameraList);
    return summary;
}

}  // namespace quorvale
