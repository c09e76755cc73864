/*
 * Turns a summary and one card per capture into a self-contained HTML page, with style, script and
 * pictures inline, and returns it as strings for the caller to write. PageStart leaves the list of
 * cards open, each card follows in order, and PageEnd closes the list and adds the script that
 * sorts it by the cards' data attributes. The charts are inline SVG put together with Element and
 * PathData, which escape nothing themselves. Text that comes from captures must therefore pass
 * through HtmlText or HtmlAttribute before it is joined to markup.
 */
#include "report/ReportPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "report/HtmlText.h"

namespace quorvale {
namespace {

// Light on screen, plain black on white on paper. The charts are styled
// here too, so that print turns them black and gray with the rest.
constexpr std::string_view kStyle = R"(
:root{--fg:#1d232a;--muted:#5d6670;--line:#d5dae0;--card:#fff;--bg:#eef1f4;--sharp:#1f5fbf;--bright:#b06a00;
--track:#13806b;--best:#2a8a2a;--flag:#c62828}
*{box-sizing:border-box}
body{margin:0;padding:16px 20px;background:var(--bg);color:var(--fg);
font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
h1{font-size:22px;margin:0 0 8px}
h2{font-size:16px;margin:0;overflow-wrap:anywhere}
.summary{background:var(--card);border:1px solid var(--line);border-radius:6px;padding:12px 16px}
dl{margin:0}
.summary dl{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:2px 16px}
dt{color:var(--muted)}
dd{margin:0;overflow-wrap:anywhere}
#sort{margin:12px 0 0}
#sort button{font:inherit;padding:2px 10px;margin-left:4px;border:1px solid var(--line);border-radius:4px;
background:var(--card);cursor:pointer}
#sort button[aria-pressed=true]{border-color:var(--sharp);color:var(--sharp)}
.card{background:var(--card);border:1px solid var(--line);border-radius:6px;padding:12px 16px;margin:12px 0;
break-inside:avoid}
.folder{margin:0;color:var(--muted);font-size:12px;overflow-wrap:anywhere}
.warnings{list-style:none;margin:8px 0 0;padding:0}
.warning{margin:2px 0;padding:2px 8px;border-left:4px solid var(--flag);background:#fdecea;overflow-wrap:anywhere}
.warning .code{font:12px ui-monospace,"DejaVu Sans Mono",monospace;color:var(--flag);margin-right:6px}
.body{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:12px;margin-top:10px}
.pictures{display:flex;gap:10px;align-items:flex-start}
figure{margin:0;min-width:0}
.picture{flex:1 1 0}
.picture img{display:block;width:100%;height:auto;background:#000}
figcaption{font-size:12px;color:var(--muted)}
.facts{columns:2 14em;column-gap:16px;font-size:13px;margin-top:10px}
.body .facts{margin-top:0}
.facts div{display:flex;gap:8px;break-inside:avoid}
.facts dt{flex:0 0 auto}
.charts{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:12px;margin-top:10px}
.chart{display:block;width:100%;height:auto}
.chart text{font-size:10px;fill:var(--muted)}
.chart .axis{fill:none;stroke:var(--line);stroke-width:1}
.chart .line{fill:none;stroke-width:1.5;stroke-linejoin:round}
.chart .sharpness{stroke:var(--sharp)}
.chart .brightness{stroke:var(--bright)}
.chart .track{stroke:var(--track)}
.chart .level{stroke:var(--flag);stroke-width:1;stroke-dasharray:3 3}
.chart .best{stroke:var(--best);fill:var(--best);stroke-width:1}
.chart .flag{fill:var(--flag)}
.chart .edge{fill:#fdecea;fill-rule:evenodd;stroke:var(--line)}
.chart .start{fill:var(--card);stroke:var(--track);stroke-width:1.5}
.chart .end{fill:var(--track)}
.none{color:var(--muted);font-size:12px}
footer{color:var(--muted);font-size:12px;margin-top:16px}
@media screen and (max-width:760px){.body,.charts{grid-template-columns:minmax(0,1fr)}}
@page{size:A4;margin:12mm}
@media print{
body{background:#fff;padding:0;font-size:10pt}
.summary,.card{border:1px solid #999;border-radius:0;break-inside:avoid;page-break-inside:avoid}
.warning{background:none}
#sort{display:none}
.chart .edge{fill:#eee}
}
)";

// Sorting only: the cards come in start-time order without it.
constexpr std::string_view kScript = R"(
(function () {
  var list = document.getElementById("cards"), bar = document.getElementById("sort");
  if (!list || !bar) return;
  var cards = Array.prototype.slice.call(list.querySelectorAll("article.card"));
  var order = function (a, b) { return a.dataset.order - b.dataset.order; };
  var keys = {
    time: order,
    name: function (a, b) { return a.dataset.name.localeCompare(b.dataset.name) || order(a, b); },
    warnings: function (a, b) { return b.dataset.warnings - a.dataset.warnings || order(a, b); }
  };
  bar.hidden = false;
  bar.addEventListener("click", function (event) {
    var button = event.target.closest("button[data-sort]");
    if (!button) return;
    cards.sort(keys[button.dataset.sort]).forEach(function (card) { list.appendChild(card); });
    bar.querySelectorAll("button").forEach(function (b) {
      b.setAttribute("aria-pressed", String(b === button));
    });
  });
})();
)";

// Every chart is drawn in a 240 x 120 box, scaled to its column.
constexpr double kChartWidth = 240, kChartHeight = 120;
// SVG's y grows downwards, so the top is the smaller number. The plot is 188 wide and 88 high; the
// 44 on the left hold the axis numbers, and the 24 below hold the frame numbers.
constexpr double kPlotLeft = 44, kPlotRight = 232, kPlotTop = 8, kPlotBottom = 96;

// One decimal is a tenth of a chart unit: 44 becomes "44.0". Every number in the SVG goes through
// here, so none depends on the locale.
std::string Coordinate(double v) {
    return FixedNumber(v, 1);
}

// One SVG element, built by appending: attribute values are numbers or
// escaped text.
class Element {
public:
    // The start tag stays open, without its ">", until Empty or Holding ends it, so that
    // attributes can still be added.
    explicit Element(std::string_view name) : name_(name) {
        text_ += '<';
        text_ += name;
    }
    // The value goes in as it is: a quote in it would end the attribute early, so the caller
    // escapes it first.
    Element& Attr(std::string_view name, std::string_view value) {
        text_ += ' ';
        text_ += name;
        text_ += "=\"";
        text_ += value;
        text_ += '"';
        return *this;
    }
    // Rounded to one decimal as a coordinate is. The temporary string lives until the inner call
    // has copied it.
    Element& Attr(std::string_view name, double value) { return Attr(name, std::string_view(Coordinate(value))); }
    std::string Empty() const { return text_ + "/>"; }
    // The content is taken as markup, which lets elements nest; plain text must be escaped before
    // it comes here, as Label and Chart do.
    std::string Holding(std::string_view content) const {
        std::string out = text_;
        out += '>';
        out += content;
        out += "</";
        out += name_;
        out += '>';
        return out;
    }

private:
    std::string name_;
    std::string text_;
};

// Path data: moves and lines to absolute positions.
class PathData {
public:
    // The blank stands in for a second command letter: Move(44, 8) gives "M44.0 8.0".
    PathData& Move(double x, double y) { return Add('M', x).Add(' ', y); }
    PathData& Horizontal(double x) { return Add('H', x); }
    PathData& Vertical(double y) { return Add('V', y); }
    // Draws back to the last Move. A further Move then starts a second outline in the same path,
    // which DrawTrack uses for its band.
    PathData& Close() {
        text_ += 'Z';
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    PathData& Add(char command, double value) {
        text_ += command;
        text_ += Coordinate(value);
        return *this;
    }
    std::string text_;
};

// An axis's top value in the room left of the plot: three digits, or two
// and a short exponent for values far from 1 (4.7e-4, not 0.000469).
std::string AxisNumber(double value) {
    // Zero is tested by itself, as it would otherwise fall below 0.01 and be written with an
    // exponent.
    if (value == 0 || (value >= 0.01 && value < 1e5)) return SignificantNumber(value, 3);
    char buffer[32];
    // One digit after the point makes two in all: 0.000469 becomes "4.7e-04", which the lines
    // below shorten to "4.7e-4".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 1);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    const std::size_t e = text.find('e');
    // An infinity or a NaN has no exponent, and a failed conversion leaves the text empty; both
    // are returned as they are.
    if (e == std::string::npos) return text;
    std::string exponent = text.substr(e + 1);  // "-04", "+06"
    // The sign must be read before the next line removes it along with the leading zeros. An
    // exponent of "+00" is removed whole, which is why "0" is put back for an empty one.
    const bool negative = exponent.front() == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return text.substr(0, e) + "e" + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
}

// `y` is the baseline of the text. With `alignEnd`, `x` is its right end and the text grows to the
// left, so longer axis numbers do not run into the plot.
std::string Label(double x, double y, std::string_view text, bool alignEnd) {
    Element label("text");
    label.Attr("x", x).Attr("y", y);
    if (alignEnd) label.Attr("text-anchor", "end");
    return label.Holding(HtmlText(text));
}

std::string Circle(std::string_view cls, double x, double y, double r) {
    return Element("circle").Attr("class", cls).Attr("cx", x).Attr("cy", y).Attr("r", r).Empty();
}

// `body` is finished markup and goes in as it is, while the title is escaped. As the first child
// of an SVG with the role of an image, the title is its name for a screen reader.
std::string Chart(std::string_view title, std::string_view body) {
    Element svg("svg");
    svg.Attr("class", "chart").Attr("viewBox", "0 0 " + Coordinate(kChartWidth) + " " + Coordinate(kChartHeight));
    svg.Attr("role", "img");
    return svg.Holding(Element("title").Holding(HtmlText(title)) + std::string(body));
}

// One measure of the samples over the frames.
struct LineChart {
    std::string Title;
    std::string LineClass;
    // The length of the whole capture, not the number of samples: it sets the scale of the x axis.
    std::int64_t Frames = 1;
    // A view, as is Flagged: the card they come from must outlive the drawing.
    std::span<const FrameSample> Samples;
    // Which measure is drawn. It must be set before DrawLineChart, which reads through it without
    // a test.
    double FrameMeasures::*Measure = nullptr;
    // A frame number counted from 1, like those in Flagged and in the samples.
    std::optional<std::int64_t> Best;
    std::span<const std::int64_t> Flagged;
    std::optional<double> Level;  // a dashed line, as the cloud threshold
};

std::string DrawLineChart(const LineChart& chart) {
    const auto valueOf = [&](const FrameSample& s) { return s.Measures.*chart.Measure; };
    double top = 0;
    for (const FrameSample& s : chart.Samples) top = std::max(top, valueOf(s));
    // The level counts towards the top as well, so its dashed line cannot lie above the plot.
    if (chart.Level) top = std::max(top, *chart.Level);
    // Five per cent of room above the largest value: 200 gives a top of 210, and the point lies at
    // 96 - 200 / 210 * 88 = 12.2. When no value is above zero the top is 1, since `y` divides by
    // it.
    top = top > 0 ? top * 1.05 : 1;
    // Frame 1 lies on the left edge and the last on the right: of 101 frames, frame 51 lies at 44
    // + 50 / 100 * 188 = 138. A single frame would divide by zero, so it is put in the middle.
    const auto x = [&](std::int64_t frame) {
        if (chart.Frames <= 1) return (kPlotLeft + kPlotRight) / 2;
        return kPlotLeft + double(frame - 1) / double(chart.Frames - 1) * (kPlotRight - kPlotLeft);
    };
    const auto y = [&](double value) { return kPlotBottom - value / top * (kPlotBottom - kPlotTop); };
    // A frame that is not among the samples counts as 0, which puts its mark on the axis.
    const auto valueAt = [&](std::int64_t frame) {
        for (const FrameSample& s : chart.Samples)
            if (s.Frame == frame) return valueOf(s);
        return 0.0;
    };

    // SVG paints in the order of the text: axis and level first, then the best frame's mark, then
    // the measures, and the flags on top.
    std::string body;
    body += Element("path")
                .Attr("class", "axis")
                .Attr("d", PathData().Move(kPlotLeft, kPlotTop).Vertical(kPlotBottom).Horizontal(kPlotRight).Text())
                .Empty();
    // This is the top of the axis with its five per cent of room, not the largest measure.
    body += Label(kPlotLeft - 4, kPlotTop + 8, AxisNumber(top), true);
    body += Label(kPlotLeft - 4, kPlotBottom, "0", true);
    body += Label(kPlotLeft, kPlotBottom + 14, "1", false);
    if (chart.Frames > 1) body += Label(kPlotRight, kPlotBottom + 14, std::to_string(chart.Frames), true);
    if (chart.Level)
        body += Element("path")
                    .Attr("class", "level")
                    .Attr("d", PathData().Move(kPlotLeft, y(*chart.Level)).Horizontal(kPlotRight).Text())
                    .Empty();
    if (chart.Best) {
        const double bx = x(*chart.Best);
        body += Element("path")
                    .Attr("class", "best")
                    .Attr("d", PathData().Move(bx, kPlotTop).Vertical(kPlotBottom).Text())
                    .Empty();
        body += Circle("best", bx, y(valueAt(*chart.Best)), 3);
    }
    // A polyline of one point draws nothing, so a lone sample becomes a small circle. It carries
    // the same classes as the line would, and so its colour.
    if (chart.Samples.size() == 1) {
        const FrameSample& only = chart.Samples.front();
        body += Circle("line " + chart.LineClass, x(only.Frame), y(valueOf(only)), 2);
    } else {
        // Pairs of "x,y" with a blank between them. Samples are joined in the order given, so they
        // must come in frame order for the line to run from left to right.
        std::string points;
        for (const FrameSample& s : chart.Samples) {
            if (!points.empty()) points += ' ';
            points += Coordinate(x(s.Frame));
            points += ',';
            points += Coordinate(y(valueOf(s)));
        }
        body += Element("polyline").Attr("class", "line " + chart.LineClass).Attr("points", points).Empty();
    }
    for (const std::int64_t frame : chart.Flagged) body += Circle("flag", x(frame), y(valueAt(frame)), 2.5);
    return Chart(chart.Title, body);
}

// The centre's track drawn in the frame, with the band along the edges where
// drift is reported.
std::string DrawTrack(const ReportCard& card) {
    // The smaller of the two scales keeps the frame's shape and leaves at least 8 units on each
    // side. A frame of 1920 x 1080 is held by its height: 104 / 1080 = 0.0963, so it is drawn
    // 184.9 wide and 104 high, from x 27.6 and y 8. Both sizes must be above zero, which
    // PageCardRest tests first.
    const double scale = std::min((kChartWidth - 16) / card.FrameWidth, (kChartHeight - 16) / double(card.FrameHeight));
    const double w = card.FrameWidth * scale, h = card.FrameHeight * scale;
    const double left = (kChartWidth - w) / 2, top = (kChartHeight - h) / 2;
    // A share of each side by itself, so in a frame that is not square the upright and the level
    // bands differ in thickness.
    const double bandX = kDriftShareOfSide * w, bandY = kDriftShareOfSide * h;
    PathData band;
    // Two rectangles in one path: the frame, then what lies inside the band. Both run the same way
    // round, so only the even-odd fill rule of the "edge" class keeps the inner one hollow; with
    // the default rule the whole frame would be shaded.
    band.Move(left, top).Horizontal(left + w).Vertical(top + h).Horizontal(left).Close();
    band.Move(left + bandX, top + bandY).Horizontal(left + w - bandX).Vertical(top + h - bandY);
    band.Horizontal(left + bandX).Close();
    std::string body = Element("path").Attr("class", "edge").Attr("d", band.Text()).Empty();

    // Pixel centres lie half a pixel inside the frame's edges.
    const auto px = [&](const FrameSample& s) { return left + (*s.Measures.X + 0.5) * scale; };
    const auto py = [&](const FrameSample& s) { return top + (*s.Measures.Y + 0.5) * scale; };
    // Samples where no centre was found have no position. The track joins those before and after
    // such a gap with a straight line.
    std::vector<const FrameSample*> placed;
    for (const FrameSample& s : card.Samples)
        if (s.Measures.X && s.Measures.Y) placed.push_back(&s);
    const std::string title = "Position of the object's centre in the frame";
    // The frame and its band are still shown. The marks below need at least one sample, as they
    // take the first and the last.
    if (placed.empty()) return Chart(title, body);

    if (placed.size() > 1) {
        std::string points;
        for (const FrameSample* s : placed) {
            if (!points.empty()) points += ' ';
            points += Coordinate(px(*s));
            points += ',';
            points += Coordinate(py(*s));
        }
        body += Element("polyline").Attr("class", "line track").Attr("points", points).Empty();
    }
    const auto& drift = card.Findings.DriftFrames;
    // The flags come before the start, end and best marks, which are larger and cover them where
    // they meet.
    for (const FrameSample* s : placed)
        if (std::find(drift.begin(), drift.end(), s->Frame) != drift.end()) body += Circle("flag", px(*s), py(*s), 2.5);
    body += Circle("start", px(*placed.front()), py(*placed.front()), 3);
    // Painted after the start, at the same size: with one placed sample, or a track that ends
    // where it began, only the end shows.
    body += Circle("end", px(*placed.back()), py(*placed.back()), 3);
    // The best frame may have no centre and is then not marked here. Without a best frame the
    // comparison is false for every sample.
    for (const FrameSample* s : placed)
        if (card.Findings.BestFrame == s->Frame) body += Circle("best", px(*s), py(*s), 3);
    return Chart(title, body);
}

// Only the caption is escaped; `svg` must be finished markup.
std::string Figure(std::string_view caption, const std::string& svg) {
    return "<figure>" + svg + "<figcaption>" + HtmlText(caption) + "</figcaption></figure>";
}

// `grouped` wraps each pair in a div, which the style keeps from being split between two columns.
// The summary's list is a grid of labels and values, and they must be its direct children to fall
// into its two columns, so it goes without.
std::string Facts(const std::vector<ReportFact>& facts, bool grouped) {
    std::string html;
    for (const auto& [label, value] : facts) {
        if (grouped) html += "<div>";
        html += "<dt>" + HtmlText(label) + "</dt><dd>" + HtmlText(value) + "</dd>";
        if (grouped) html += "</div>";
    }
    return html;
}

std::string Charts(const ReportCard& card) {
    // Past this test each chart has at least one sample.
    if (card.Samples.empty()) return "<p class=\"none\">No whole frame to measure.</p>";
    LineChart sharpness, brightness;
    sharpness.Title = "Sharpness of the sampled frames";
    sharpness.LineClass = "sharpness";
    brightness.Title = "Brightness of the sampled frames";
    brightness.LineClass = "brightness";
    // Both charts share the length of the capture, so a frame lies at the same x in each.
    sharpness.Frames = brightness.Frames = card.Frames;
    sharpness.Samples = brightness.Samples = card.Samples;
    sharpness.Measure = &FrameMeasures::Sharpness;
    brightness.Measure = &FrameMeasures::Brightness;
    sharpness.Best = card.Findings.BestFrame;
    brightness.Flagged = card.Findings.CloudFrames;
    // A median of zero puts the dashed line on the axis.
    brightness.Level = kCloudShareOfMedian * card.Findings.MedianBrightness;
    // The captions give the two shares in words, so they must be changed together with
    // kCloudShareOfMedian and kDriftShareOfSide.
    return "<div class=\"charts\">" + Figure("Sharpness", DrawLineChart(sharpness)) +
           Figure("Brightness (dashed: half the median)", DrawLineChart(brightness)) +
           Figure("Position (shaded: within 5 % of the edge)", DrawTrack(card)) + "</div>";
}

}  // namespace

std::string PageStart(const ReportSummary& summary) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Makes the browser load the page again after that many seconds; at zero or less the page
    // stays as it was loaded.
    if (summary.RefreshSeconds > 0)
        html += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(summary.RefreshSeconds) + "\">\n";
    html +=
        "<title>" + HtmlText(summary.Title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    html += "<section class=\"summary\">\n<h1>" + HtmlText(summary.Title) + "</h1>\n<dl>" +
            Facts(summary.Facts, false) + "</dl>\n";
    // Hidden until the script shows it, so a browser that runs no scripts offers no buttons
    // without effect. Each data-sort value must be a key of `keys` in kScript, and the pressed one
    // matches the order in which the cards are written.
    html +=
        "<nav id=\"sort\" hidden>Sort by <button type=\"button\" data-sort=\"time\" aria-pressed=\"true\">start "
        "time</button><button type=\"button\" data-sort=\"name\" aria-pressed=\"false\">name</button><button "
        "type=\"button\" data-sort=\"warnings\" aria-pressed=\"false\">warnings</button></nav>\n</section>\n";
    // The script finds the cards by this id. The element stays open for them until PageEnd.
    return html + "<main id=\"cards\">\n";
}

std::string PageCard(const ReportCard& card, int index) {
    return PageCardOpening(card.Name, card.Warnings.size(), index) + PageCardRest(card);
}

// `index` counts from 0 and is the order the script falls back on when two cards compare equal;
// the id counts from 1, so index 0 gives "capture-1". The article stays open, and PageCardRest
// must follow to close it.
std::string PageCardOpening(std::string_view name, std::size_t warnings, int index) {
    return "<article class=\"card\" id=\"capture-" + std::to_string(index + 1) + "\" data-order=\"" +
           std::to_string(index) + "\" data-name=\"" + HtmlAttribute(name) + "\" data-warnings=\"" +
           std::to_string(warnings) + "\">\n";
}

std::string PageCardRest(const ReportCard& card) {
    std::string html = "<header><h2>" + HtmlText(card.Name) + "</h2>";
    // CardOf fills in the folder only when the page has several.
    if (!card.Folder.empty()) html += "<p class=\"folder\">" + HtmlText(card.Folder) + "</p>";
    html += "</header>\n";
    if (!card.Warnings.empty()) {
        html += "<ul class=\"warnings\">";
        for (const ReportWarning& w : card.Warnings)
            html += "<li class=\"warning\"><span class=\"code\">" + HtmlText(WarningCode(w.Code)) + "</span>" +
                    HtmlText(w.Text) + "</li>";
        html += "</ul>\n";
    }
    std::string pictures;
    for (const ReportPicture& picture : card.Pictures) {
        // A picture without JPEG bytes would show as a broken image. If all are passed over, the
        // card is laid out as one without pictures.
        if (picture.Jpeg.empty()) continue;
        // Width and height tell the browser the picture's shape, which the style then scales to
        // the column.
        pictures += "<figure class=\"picture\"><img src=\"" + DataUri("image/jpeg", picture.Jpeg) + "\" width=\"" +
                    std::to_string(picture.Width) + "\" height=\"" + std::to_string(picture.Height) + "\" alt=\"" +
                    HtmlAttribute(picture.Caption) + "\"><figcaption>" + HtmlText(picture.Caption) +
                    "</figcaption></figure>";
    }
    const std::string facts = "<dl class=\"facts\">" + Facts(card.Facts, true) + "</dl>";
    // Only a card with pictures gets the two columns; otherwise the facts take the full width.
    html += pictures.empty()
                ? facts + "\n"
                : "<div class=\"body\"><div class=\"pictures\">" + pictures + "</div>" + facts + "</div>\n";
    // A file that is no capture has no frame size and ends with its facts. The test also keeps
    // DrawTrack from dividing by zero.
    if (card.FrameWidth > 0 && card.FrameHeight > 0) html += Charts(card) + "\n";
    return html + "</article>\n";
}

// The script runs as soon as it is read, so it must come after the cards and the sort bar it looks
// up.
std::string PageEnd(const ReportSummary& summary) {
    return "</main>\n<footer>" + HtmlText(summary.Generator) + "</footer>\n<script>" + std::string(kScript) +
           "</script>\n</body>\n</html>\n";
}

}  // namespace quorvale
