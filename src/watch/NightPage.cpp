/*
 * Keeps the cards of a night and writes the page from them. Put appends a card's HTML to the
 * scratch file and keeps its offset and size beside the sort key and summary. Write sorts pointers
 * to these entries, sums up their parts and copies the HTML back in that order.
 */
#include "watch/NightPage.h"

#include <algorithm>
#include <vector>

#include "platform/FileWriter.h"

namespace quorvale {

NightPage::NightPage(std::string captures, std::string path, std::string generator)
    : captures_(std::move(captures)), path_(std::move(path)), generator_(std::move(generator)) {}

void NightPage::Put(int number, const CaptureReport& report) {
    const ReportCard card = CardOf(report, false);
    const std::string rest = PageCardRest(card);
    Card kept{PageOrderOf(report.Info, 0, report.Name), SummaryPartOf(report.Info), card.Warnings.size(), 0,
              rest.size()};
    // A card put again is appended anew; the earlier bytes stay in the scratch file with no entry
    // pointing at them.
    kept.At = html_.Append(rest);
    cards_[number] = std::move(kept);
}

void NightPage::Remove(int number) {
    cards_.erase(number);
}

void NightPage::Write(int refreshSeconds) const {
    std::vector<const Card*> order;
    order.reserve(cards_.size());
    for (const auto& [number, card] : cards_) order.push_back(&card);
    std::sort(order.begin(), order.end(), [](const Card* a, const Card* b) { return a->Order < b->Order; });
    std::vector<SummaryPart> parts;
    parts.reserve(order.size());
    for (const Card* card : order) parts.push_back(card->Summary);
    ReportSummary summary = PartsSummary({captures_}, parts, generator_);
    summary.RefreshSeconds = refreshSeconds;

    AtomicFile page(path_);
    page.Write(PageStart(summary));
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The opening is made at each writing because a card's index shifts as captures come and
        // go.
        page.Write(PageCardOpening(order[i]->Order.Name, order[i]->Warnings, int(i)));
        html_.CopyTo(page, order[i]->At, order[i]->Size);
    }
    page.Write(PageEnd(summary));
    page.Commit();
}

}  // namespace quorvale
