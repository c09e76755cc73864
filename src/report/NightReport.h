#pragma once
// The report of a night: every SER capture of some folders, its facts, its
// frames measured, its warnings, as one HTML page or as JSON.
//
// In parts: the listing and the page's run (NightReport.cpp); the measuring,
// a plan for each capture walked in the page's order (NightMeasure.cpp), the
// frames read and measured on the workers (SampledFrames.h); the words
// (ReportText.h); the page's HTML (ReportPage.h); the JSON (NightJson.cpp).
//
// Only a capture's header, its trailer and the frames sampled (at most
// kMaxSampledFrames, whatever its length) are read. The frames are decoded
// and measured on the workers, a few ahead of the one in hand, and taken in
// order, so the page and the JSON are the same bytes with any number of
// threads; at most one frame per thread is decoded at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/FileWriter.h"
#include "platform/Workers.h"
#include "report/CaptureFindings.h"
#include "report/ReportPage.h"
#include "ser/SerInfo.h"

namespace quorvale {

// The page's name when a folder is given rather than a file.
inline constexpr std::string_view kReportFileName = "Quorvale-report.html";

// The longest side of the pictures on the page.
inline constexpr int kReportPictureSide = 512;

// What a report says of one file.
struct CaptureReport {
    SerInfo Info;  // Info.Error when it is no capture
    std::string Folder;
    std::string Name;
    std::vector<FrameSample> Samples;
    SampleFindings Findings;
    std::vector<Warning> Warnings;
    std::vector<ReportPicture> Pictures;  // frame 1 and the sharpest sampled frame; only for the page
};

class ReportHooks {
public:
    virtual ~ReportHooks() = default;
    // Before each frame is measured: `done` of `total` frames are, and
    // `capture` is the file in hand.
    virtual void Progress(std::int64_t done, std::int64_t total, std::string_view capture) = 0;
    // Asked after every frame; false stops the report, which then gives
    // nothing.
    virtual bool GoOn() = 0;
    // A file that is no capture, or cannot be read: the error names it. Told
    // once per file, in the page's order, before any frame is measured.
    virtual void NotACapture(const std::string& error) = 0;
};

// `folders` without those that name a folder named before (the same device
// and inode: "D" and "./D", or a link to D), each kept as first named, in
// their order. The page and the JSON report each folder once.
std::vector<std::string> DistinctFolders(const std::vector<std::string>& folders);

// The SER entries of `folders` (each given without a trailing "/"), their
// facts read, in the page's order (PageOrder).
std::vector<CaptureReport> ListNight(const std::vector<std::string>& folders);

// Where a file stands on the page: by start time (UTC), captures without one
// after those with one, each group by folder (in the order given), then by
// name.
struct PageOrder {
    bool NoStart = true;
    std::int64_t Start = 0;
    std::size_t Folder = 0;
    std::string Name;
    auto operator<=>(const PageOrder&) const = default;
};
PageOrder PageOrderOf(const SerInfo& info, std::size_t folder, std::string name);

// A capture's card for the page: its facts and warnings in words, and views
// of its samples and pictures (which stay with `report`). `showFolder` when
// the page has several folders.
ReportCard CardOf(const CaptureReport& report, bool showFolder);

// Samples, findings, warnings and (with `pictures`) the pictures of each
// capture in turn; `done` is called with each one in order and may drop
// what it no longer needs. Returns false when the hooks stopped it.
bool MeasureNight(std::vector<CaptureReport>& night, bool pictures, Workers& workers, ReportHooks& hooks,
                  const std::function<void(CaptureReport&)>& done);

// Writes the page of `folders` (each once) to `path` through AtomicFile;
// nothing is written when the hooks stop it (returns false). `generator`
// names the program in the footer.
bool WriteNightPage(const std::vector<std::string>& folders, const std::string& path, const std::string& generator,
                    Workers& workers, ReportHooks& hooks, FileOps& files = SystemFileOps());

// The JSON array of `folders` (each once): per file the object of
// SerInfoJson with "samples", "best_frame" and "warnings" after its keys.
// Nothing when the hooks stop it.
std::optional<nlohmann::ordered_json> NightJson(const std::vector<std::string>& folders, Workers& workers,
                                                ReportHooks& hooks);

}  // namespace quorvale
