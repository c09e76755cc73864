#pragma once
// The report page of a watched night, rewritten after each capture: the page
// `report DIR` writes, and while the watch goes on a refresh every 30 s so
// that an open browser follows the night.
//
// Each capture is measured once, when it is complete: its card (all but the
// opening tag, which holds the card's place) goes into a scratch file, and
// only what orders the page and sums up the night stays in memory. Writing
// the page streams the cards from there in the page's order, so neither the
// time nor the memory of a capture grows with the night before it.

#include <cstdint>
#include <map>
#include <string>

#include "platform/ScratchFile.h"
#include "report/NightReport.h"
#include "report/ReportText.h"

namespace quorvale {

class NightPage {
public:
    // The page of `captures` at `path`; `generator` names the program in the
    // footer. Throws FileWriteError when no scratch file can be made.
    NightPage(std::string captures, std::string path, std::string generator);

    // The card of a capture measured with its pictures, in place of the one
    // `number` had before.
    void Put(int number, const CaptureReport& report);
    void Remove(int number);
    // Writes the page through the atomic writer; with `refreshSeconds` above
    // 0 the browser reloads it that often.
    void Write(int refreshSeconds) const;

    const std::string& Path() const { return path_; }

private:
    struct Card {
        PageOrder Order;
        SummaryPart Summary;
        std::size_t Warnings = 0;
        std::uint64_t At = 0, Size = 0;  // the rest of its HTML, in the scratch file
    };

    std::string captures_, path_, generator_;
    ScratchFile html_;
    std::map<int, Card> cards_;  // by number in the run
};

}  // namespace quorvale
