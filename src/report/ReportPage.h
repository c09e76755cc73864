#pragma once
// The report as one self-contained HTML page: styles inline, pictures as
// data URIs, charts as inline SVG, so it opens from a file with no network
// and can be mailed around. Everything shows with scripts off; the one small
// script only adds sorting of the cards. A print style fits it on A4.
//
// The page is written in pieces (PageStart, one PageCard per capture,
// PageEnd), so a report of many captures never holds all of them at once.
// The same input gives the same bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/CaptureFindings.h"

namespace quorvale {

// A label and its value, both plain text (any bytes; escaped on the page).
using ReportFact = std::pair<std::string, std::string>;

struct ReportPicture {
    std::string Jpeg;  // the encoded file; empty: no picture
    int Width = 0;
    int Height = 0;
    std::string Caption;
};

struct ReportWarning {
    Warning Code;
    std::string Text;
};

// One capture's card: the texts made for it, and views of what was measured
// and drawn, which stay with the capture's report and outlive the card.
struct ReportCard {
    std::string Name;    // the file's name, as the system gives it
    std::string Folder;  // shown under the name when not empty
    std::vector<ReportFact> Facts;
    std::vector<ReportWarning> Warnings;
    // The charts, for a capture: its frame size, frames present, samples.
    int FrameWidth = 0;
    int FrameHeight = 0;
    std::int64_t Frames = 0;
    std::span<const FrameSample> Samples;
    SampleFindings Findings;
    std::span<const ReportPicture> Pictures;
};

struct ReportSummary {
    std::string Title;              // plain text
    std::vector<ReportFact> Facts;  // captures, frames, size, times, cameras...
    std::string Generator;          // "quorvale-cli 1.2", in the footer
    // Above 0: the browser reloads the page that often, for a page rewritten
    // while it is open (a watched night's).
    int RefreshSeconds = 0;
};

std::string PageStart(const ReportSummary& summary);
// `index` counts the cards from 0; it keeps their first order for sorting.
std::string PageCard(const ReportCard& card, int index);
// The same card in two parts, for a page whose cards are made once and
// placed anew at every writing: the opening tag, which holds the card's place
// and what the sorting script reads, and the rest, which holds none of it.
// PageCard(card, index) is PageCardOpening(card.Name, card.Warnings.size(),
// index) + PageCardRest(card).
std::string PageCardOpening(std::string_view name, std::size_t warnings, int index);
std::string PageCardRest(const ReportCard& card);
std::string PageEnd(const ReportSummary& summary);

}  // namespace quorvale
