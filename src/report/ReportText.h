#pragma once
// What a report says in words: the facts of each capture, its warnings, and
// the summary of the night. Plain text of any bytes (names are the system's);
// the page escapes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/NightReport.h"

namespace quorvale {

// "1.24 GB": a size in decimal units, as file managers show them, to three
// figures ("999 bytes", "1.00 kB", "10.0 kB", "100 kB", "1.00 MB").
std::string SizeText(std::uint64_t bytes);

// The warnings of a capture: only not-a-capture for a file that is none;
// else cut short, dropped frames, cloud and drift, in that order, as its
// facts and findings show them.
std::vector<Warning> WarningsOf(const CaptureReport& report);

// The UTC start time, when the header has one the program can show.
std::optional<std::int64_t> StartTicks(const SerInfo& info);

// "Cut short: 8 of 10 frames are in the file.", or a file's error.
std::string WarningText(const CaptureReport& report, Warning warning);

// A card's labels and values: size, picture, frames, the header's texts and
// times, the time stamps' numbers, what was measured.
std::vector<ReportFact> CaptureFacts(const CaptureReport& report);

// The page's title and the night's facts: the folders, the captures and
// their frames, the total size, the first and the last start, the cameras.
ReportSummary NightSummary(const std::vector<std::string>& folders, const std::vector<CaptureReport>& night,
                           const std::string& generator);

// What the night's facts take of one file: a night rewritten capture by
// capture keeps this much of each, not its report.
struct SummaryPart {
    std::optional<std::int64_t> Size;
    bool Capture = false;
    std::int64_t Frames = 0;
    std::optional<std::int64_t> Start;  // StartTicks
    std::string Camera;                 // the header's instrument
};
SummaryPart SummaryPartOf(const SerInfo& info);
// NightSummary of the files' parts, in the page's order.
ReportSummary PartsSummary(const std::vector<std::string>& folders, std::span<const SummaryPart> night,
                           const std::string& generator);

}  // namespace quorvale
