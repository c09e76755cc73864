#pragma once
// What a watched night keeps and writes besides each capture's preview: the
// run's log lines for Memo.txt, each capture measured as `report` measures
// it, the line told for it, the sharpest capture so far and, with the page,
// each capture's card. Memory stays flat however long the night: the log
// lines and the cards are kept in scratch files on the output's disk, and
// per capture only what orders the page and sums up the night stays in
// memory. The scratch files lie in the system's temporary folder
// (ScratchFile.h), never on the captures' disk.

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScratchFile.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"
#include "report/NightReport.h"
#include "watch/NightLine.h"
#include "watch/NightPage.h"

namespace quorvale {

struct NightSettings {
    std::string Captures;   // the folder watched
    std::string Output;     // where Memo.txt (and the page) go
    bool Page = false;      // keep the report page
    std::string Generator;  // the program, in the page's footer
};

// How often a browser reloads the page while the watch goes on.
inline constexpr int kPageRefreshSeconds = 30;

class WatchNight {
public:
    // Throws FileWriteError when no scratch file can be made.
    WatchNight(NightSettings settings, Workers& workers);

    // ---- Memo.txt ---------------------------------------------------------------
    // Appends lines (UTF-8) to the run's log; they are saved at the next
    // SaveMemo.
    void Log(const std::vector<std::string>& lines);
    // Writes Memo.txt: the run's lines so far, as `previews` writes its own
    // (one per line, in the locale's code page), through the atomic writer.
    void SaveMemo() const;

    // ---- Captures ---------------------------------------------------------------
    // Reads the capture's facts and measures its sampled frames (with the
    // page, its pictures too), as `report` does; a file that is no capture,
    // or cannot be read, keeps its error.
    CaptureReport Measure(const std::string& name);
    // The capture's line (NightLine.h), as of `handled`; the capture then
    // counts among the night's best.
    std::string Line(const CaptureReport& report, bool again, std::time_t handled);

    // ---- The page ---------------------------------------------------------------
    // With the page: the card of capture `number` of the run, in place of the
    // one it had; the card of a capture that left the folder dropped.
    void Card(int number, const CaptureReport& report);
    void Uncard(int number);
    // Writes the page as it stands, reloaded every kPageRefreshSeconds while
    // `watching`; without it, the page `report` writes.
    void SavePage(bool watching) const;
    bool HasPage() const { return page_.has_value(); }

private:
    NightSettings settings_;
    Workers& workers_;
    CodePage codePage_;
    ScratchFile memo_;  // the log's lines, encoded, without the mark a UTF-8 file starts with
    std::optional<NightBest> best_;
    std::optional<NightPage> page_;
};

}  // namespace quorvale
