#include "best/ShiftedBand.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace quorvale {
namespace {

// Rows in each group compared across a boundary.
constexpr int kGroupRows = 3;

// The edges of one row's chord, in cells; nothing when no cell of the row's
// search span is above the threshold.
struct Chord {
    double Left = 0, Right = 0;
    bool Found = false;
    double Middle() const { return (Left + Right) / 2; }
    double Width() const { return Right - Left; }
};

// Where the level crosses from `outside` (at or below the threshold) to
// `inside` (above it), as the fraction of the way from the outer cell to
// the inner one.
double Crossing(int outside, int inside, double level) {
    return std::clamp((level - outside) / double(inside - outside), 0.0, 1.0);
}

Chord ChordOf(const std::uint8_t* row, int from, int to, int threshold) {
    Chord chord;
    int left = from;
    while (left <= to && row[left] <= threshold) ++left;
    if (left > to) return chord;
    int right = to;
    while (row[right] <= threshold) --right;
    const double level = threshold + 0.5;
    chord.Left = left > from ? left - 1 + Crossing(row[left - 1], row[left], level) : left;
    chord.Right = right < to ? right + 1 - Crossing(row[right + 1], row[right], level) : right;
    chord.Found = true;
    return chord;
}

// A few rows' chords: their means, how much the middle and the width move
// from one row to the next, and how far the middles stray from that line.
struct Group {
    double Middle = 0, Width = 0;
    double MiddleSlope = 0, WidthSlope = 0;
    double Spread = 0;
};

Group GroupOf(const std::vector<Chord>& chords, std::size_t first) {
    Group g;
    for (std::size_t i = first; i < first + kGroupRows; ++i) {
        g.Middle += chords[i].Middle();
        g.Width += chords[i].Width();
    }
    g.Middle /= kGroupRows;
    g.Width /= kGroupRows;
    const Chord& top = chords[first];
    const Chord& bottom = chords[first + kGroupRows - 1];
    g.MiddleSlope = (bottom.Middle() - top.Middle()) / (kGroupRows - 1);
    g.WidthSlope = (bottom.Width() - top.Width()) / (kGroupRows - 1);
    const double centre = (kGroupRows - 1) / 2.0;
    for (std::size_t i = first; i < first + kGroupRows; ++i)
        g.Spread =
            std::max(g.Spread, std::abs(chords[i].Middle() - g.Middle - g.MiddleSlope * (double(i - first) - centre)));
    return g;
}

// How far `below` stands from where `above` and its own slope say it would
// stand, the groups' means being kGroupRows + 1 rows apart.
double Jump(double above, double aboveSlope, double below, double belowSlope) {
    return std::abs(below - above - (kGroupRows + 1) * (aboveSlope + belowSlope) / 2);
}

}  // namespace

std::optional<int> FindShiftedBand(const PixelView& levels, int threshold, const ObjectExtent& extent) {
    if (levels.Channels != 1) throw std::invalid_argument("shifted bands are looked for in one level per pixel");
    const int height = extent.Height();
    const int y0 = extent.Y0 + height / 16, y1 = extent.Y1 - height / 16;
    if (y1 - y0 + 1 < 2 * kGroupRows) return std::nullopt;
    // The search spans the object and a quarter of its width beyond, so
    // that a band shifted by as much is still found.
    const int margin = std::max(2, extent.Width() / 4);
    const int from = std::max(0, extent.X0 - margin), to = std::min(levels.Width - 1, extent.X1 + margin);

    std::vector<Chord> chords;
    chords.reserve(std::size_t(y1 - y0 + 1));
    for (int y = y0; y <= y1; ++y) chords.push_back(ChordOf(levels.Row(y), from, to, threshold));

    // The row at the boundary is left out of both groups: a tear within a
    // cell's two rows leaves a cell row of both.
    for (std::size_t b = kGroupRows; b + 1 + kGroupRows <= chords.size(); ++b) {
        bool found = true;
        for (std::size_t i = b - kGroupRows; i <= b + kGroupRows && found; ++i) found = chords[i].Found;
        if (!found) continue;
        const Group above = GroupOf(chords, b - kGroupRows), below = GroupOf(chords, b + 1);
        // Middle and width go on as they went: a disc the frame cuts has its
        // middle move with its one limb, and near the poles a chord grows by
        // more than a cell a row.
        const double shift = Jump(above.Middle, above.MiddleSlope, below.Middle, below.MiddleSlope);
        const double widthJump = Jump(above.Width, above.WidthSlope, below.Width, below.WidthSlope);
        if (shift >= kMinShift && widthJump <= shift / 2 && std::max(above.Spread, below.Spread) <= shift / 4)
            return y0 + int(b);
    }
    return std::nullopt;
}

}  // namespace quorvale
