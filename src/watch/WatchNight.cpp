/*
 * Carries a capture from measurement to the log, its line and the page. Measure makes the report
 * that Line and Card then take; Line also renews the night's best, which the next line is compared
 * with. Log gathers encoded text in a scratch file, and SaveMemo writes all of it out again each
 * time. Without the page setting, the page methods do nothing.
 */
#include "watch/WatchNight.h"

#include <sys/statvfs.h>

#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"

namespace quorvale {
namespace {

// A capture in hand is measured to its end: a stop comes after it.
class WholeCaptureHooks final : public ReportHooks {
public:
    void Progress(std::int64_t, std::int64_t, std::string_view) override {}
    bool GoOn() override { return true; }
    void NotACapture(const std::string&) override {}  // its line tells
};

std::string EncodedMark(CodePage codePage) {
    return EncodeLogText(std::u16string_view(), codePage);
}

// Both block counts are in units of f_frsize: 1,000,000 blocks of 4096 bytes are 4,096,000,000
// bytes. The last capture's size is left 0 here, for Line to fill in.
std::optional<DiskRoom> RoomOn(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0 || st.f_blocks == 0) return std::nullopt;
    return DiskRoom{std::uint64_t(st.f_bavail) * st.f_frsize, std::uint64_t(st.f_blocks) * st.f_frsize, 0};
}

}  // namespace

WatchNight::WatchNight(NightSettings settings, Workers& workers)
    : settings_(std::move(settings)), workers_(workers), codePage_(SystemAnsiCodePage()) {
    if (settings_.Page)
        page_.emplace(settings_.Captures, JoinPath(settings_.Output, kReportFileName), settings_.Generator);
}

void WatchNight::Log(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The log's encoding of each line depends on that line alone, so the
    // night's text is its pieces' encodings one after the other, after the
    // one mark at the start.
    std::string encoded = EncodeLogText(Utf8ToUtf16(text), codePage_);
    // The mark comes off every piece, since SaveMemo writes it once ahead of them all; left in, it
    // would recur in the middle of the log.
    encoded.erase(0, EncodedMark(codePage_).size());
    memo_.Append(encoded);
}

void WatchNight::SaveMemo() const {
    AtomicFile file(JoinPath(settings_.Output, kMemoFileName));
    file.Write(EncodedMark(codePage_));
    memo_.CopyTo(file, 0, memo_.Size());
    file.Commit();
}

CaptureReport WatchNight::Measure(const std::string& name) {
    // MeasureNight takes a whole night, so the capture goes in as a night of one. `report` refers
    // to that element, so the vector must not grow while it is used.
    std::vector<CaptureReport> night(1);
    CaptureReport& report = night[0];
    report.Folder = settings_.Captures;
    report.Name = name;
    report.Info = ReadSerInfo(JoinPath(settings_.Captures, name));
    if (!report.Info.Ok()) report.Warnings = {Warning::NotACapture};
    WholeCaptureHooks hooks;
    MeasureNight(night, settings_.Page, workers_, hooks, [](CaptureReport&) {});
    return std::move(night[0]);
}

std::string WatchNight::Line(const CaptureReport& report, bool again, std::time_t handled) {
    std::optional<DiskRoom> room = RoomOn(settings_.Captures);
    if (room && report.Info.Size) room->LastSize = *report.Info.Size;
    // The line comes before the update, so a new record is still compared with the best before it.
    // On a tie the earlier name stays, as only a greater sharpness replaces it.
    std::string line = CaptureLine(handled, report, again, best_, room);
    if (const auto sharpness = BestSharpness(report); sharpness && (!best_ || *sharpness > best_->Sharpness))
        best_ = NightBest{*sharpness, report.Name};
    return line;
}

void WatchNight::Card(int number, const CaptureReport& report) {
    if (page_) page_->Put(number, report);
}

void WatchNight::Uncard(int number) {
    // The night's best is left alone, even if this capture set it.
    if (page_) page_->Remove(number);
}

void WatchNight::SavePage(bool watching) const {
    if (page_) page_->Write(watching ? kPageRefreshSeconds : 0);
}

}  // namespace quorvale
