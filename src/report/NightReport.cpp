// The report's engine: the night listed in the page's order, and the page
// written card by card as the captures are measured (NightMeasure.cpp).
#include "report/NightReport.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "report/ReportText.h"
#include "ser/PreviewNaming.h"

namespace quorvale {

// ---- Listing ---------------------------------------------------------------------

std::vector<std::string> DistinctFolders(const std::vector<std::string>& folders) {
    // An identity, where the folder has one, decides alone. The spelling is compared only for a
    // folder without one, and then against all those kept so far.
    std::vector<std::string> distinct;
    std::vector<std::pair<unsigned long long, unsigned long long>> seen;
    for (const std::string& folder : folders) {
        if (const auto identity = IdentityOf(folder)) {
            const std::pair file(identity->Device, identity->Inode);
            if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
            seen.push_back(file);
        } else if (std::find(distinct.begin(), distinct.end(), folder) != distinct.end()) {
            continue;  // nothing there to tell apart: the same spelling is the same folder
        }
        distinct.push_back(folder);
    }
    return distinct;
}

std::vector<CaptureReport> ListNight(const std::vector<std::string>& folders) {
    struct Listed {
        CaptureReport report;
        // The position in `folders`, which the sort needs: the report itself holds only the
        // folder's name.
        std::size_t folder;
    };
    std::vector<Listed> listed;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        for (const std::string& name : ListFolder(folders[f])) {
            if (!IsSerEntry(name)) continue;
            Listed entry{{}, f};
            entry.report.Folder = folders[f];
            entry.report.Name = name;
            entry.report.Info = ReadSerInfo(JoinPath(folders[f], name));
            listed.push_back(std::move(entry));
        }
    }
    // The names are moved out only after this, since each comparison reads them and PageOrderOf
    // copies them.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return PageOrderOf(a.report.Info, a.folder, a.report.Name) <
               PageOrderOf(b.report.Info, b.folder, b.report.Name);
    });
    std::vector<CaptureReport> night;
    for (Listed& entry : listed) {
        // Set at listing, before anything is measured; MeasureNight later replaces it with what
        // WarningsOf finds.
        if (!entry.report.Info.Ok()) entry.report.Warnings = {Warning::NotACapture};
        night.push_back(std::move(entry.report));
    }
    return night;
}

PageOrder PageOrderOf(const SerInfo& info, std::size_t folder, std::string name) {
    const auto start = StartTicks(info);
    // False sorts before true, so a capture with a start at tick 5 precedes one without. The 0
    // makes those without a start equal there, leaving folder and name to decide.
    return {!start, start.value_or(0), folder, std::move(name)};
}

// ---- The page ------------------------------------------------------------------------

ReportCard CardOf(const CaptureReport& report, bool showFolder) {
    ReportCard card;
    card.Name = report.Name;
    if (showFolder) card.Folder = report.Folder;
    card.Facts = CaptureFacts(report);
    for (const Warning w : report.Warnings) card.Warnings.push_back({w, WarningText(report, w)});
    // Without a readable header the sizes stay unset, and PageCardRest draws charts only for a
    // width and height above zero.
    if (report.Info.Ok()) {
        card.FrameWidth = report.Info.Header.Width;
        card.FrameHeight = report.Info.Header.Height;
        card.Frames = report.Info.FramesPresent;
    }
    card.Samples = report.Samples;
    card.Findings = report.Findings;
    card.Pictures = report.Pictures;
    return card;
}

bool WriteNightPage(const std::vector<std::string>& given, const std::string& path, const std::string& generator,
                    Workers& workers, ReportHooks& hooks, FileOps& files) {
    const std::vector<std::string> folders = DistinctFolders(given);
    std::vector<CaptureReport> night = ListNight(folders);
    // Made from the listing, before any frame is measured, because the head of the page carries it
    // and is written first.
    const ReportSummary summary = NightSummary(folders, night, generator);
    AtomicFile page(path, files);
    page.Write(PageStart(summary));
    int index = 0;
    const bool stopped = !MeasureNight(night, true, workers, hooks, [&](CaptureReport& report) {
        // The card only views the samples and pictures of `report`, so they may be dropped only
        // once its HTML has been made.
        page.Write(PageCard(CardOf(report, folders.size() > 1), index++));
        // On the page now: a night of many captures holds one card at a time.
        report.Samples = {};
        report.Pictures = {};
    });
    // Leaving without Commit gives up the head and the cards written so far.
    if (stopped) return false;
    page.Write(PageEnd(summary));
    page.Commit();
    return true;
}

}  // namespace quorvale
