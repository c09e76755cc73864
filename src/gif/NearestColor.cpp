#include "gif/NearestColor.h"

#include <algorithm>
#include <stdexcept>

#include "platform/VectorClones.h"

namespace quorvale {

NearestColorFinder::NearestColorFinder(const TPalette& palette) : palette_(palette) {
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("Palette must hold 1 to 256 colours");
    cells_.assign(std::size_t(1) << 12, CellRange{});
    recent_.assign(kRecent, Recent{});
}

namespace {

constexpr int kCellSide = 16;

// Squared distance from v to the interval [lo, hi] along one axis, and to
// the farther end of it.
inline int AxisMin(int v, int lo, int hi) {
    const int d = std::max(std::max(lo - v, v - hi), 0);
    return d * d;
}
inline int AxisMax(int v, int lo, int hi) {
    const int d = std::max(v - lo, hi - v);
    return d * d;
}

// The smallest of distance * 256 + index over a list (the distance takes
// 18 bits): the nearest entry, the lowest index among equals, without a
// branch to mispredict. `count` is a whole number of vectors.
QUORVALE_VECTOR_CLONES
int NearestInList(const std::uint8_t* lr, const std::uint8_t* lg, const std::uint8_t* lb, const std::uint8_t* li,
                  std::size_t count, int r, int g, int b) {
    int best = 1 << 30;
    for (std::size_t i = 0; i < count; ++i) {
        const int dr = r - lr[i], dg = g - lg[i], db = b - lb[i];
        best = std::min(best, (dr * dr + dg * dg + db * db) << 8 | li[i]);
    }
    return best;
}

}  // namespace

// Lists the entries that can be nearest to some colour of the cell holding
// (r, g, b). The entry with the smallest farthest-corner distance always
// qualifies, so no list is empty.
void NearestColorFinder::BuildCell(std::size_t cell, int r, int g, int b) {
    const int r0 = r & ~(kCellSide - 1), g0 = g & ~(kCellSide - 1), b0 = b & ~(kCellSide - 1);
    const int r1 = r0 + kCellSide - 1, g1 = g0 + kCellSide - 1, b1 = b0 + kCellSide - 1;
    int minFarthest = 1 << 30;
    int nearest[256];
    const std::size_t count = palette_.size();
    for (std::size_t n = 0; n < count; ++n) {
        const TPaletteColor& p = palette_[n];
        nearest[n] = AxisMin(p.R, r0, r1) + AxisMin(p.G, g0, g1) + AxisMin(p.B, b0, b1);
        minFarthest = std::min(minFarthest, AxisMax(p.R, r0, r1) + AxisMax(p.G, g0, g1) + AxisMax(p.B, b0, b1));
    }
    const auto start = std::int32_t(listIndex_.size());
    for (std::size_t n = 0; n < count; ++n) {
        if (nearest[n] > minFarthest) continue;
        listR_.push_back(palette_[n].R);
        listG_.push_back(palette_[n].G);
        listB_.push_back(palette_[n].B);
        listIndex_.push_back(std::uint8_t(n));
    }
    const std::size_t first = std::size_t(start);
    while ((listIndex_.size() - first) % kLane != 0) {
        listR_.push_back(listR_[first]);
        listG_.push_back(listG_[first]);
        listB_.push_back(listB_[first]);
        listIndex_.push_back(listIndex_[first]);
    }
    cells_[cell] = {start, std::int32_t(listIndex_.size())};
}

NearestColorFinder::Match NearestColorFinder::Find(int r, int g, int b) {
    const std::size_t cell = CellOf(r, g, b);
    if (cells_[cell].Start < 0) BuildCell(cell, r, g, b);
    const auto start = std::size_t(cells_[cell].Start);
    const auto count = std::size_t(cells_[cell].End) - start;
    const auto index = std::uint8_t(NearestInList(listR_.data() + start, listG_.data() + start, listB_.data() + start,
                                                  listIndex_.data() + start, count, r, g, b) &
                                    0xFF);
    Recent& recent = recent_[RecentSlot(r, g, b)];
    recent = {Key(r, g, b), {index, palette_[index]}};
    return recent.Answer;
}

std::uint8_t BruteForceNearest(const TPalette& palette, int r, int g, int b) {
    std::size_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = r - palette[i].R, dg = g - palette[i].G, db = b - palette[i].B;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return std::uint8_t(best);
}

}  // namespace quorvale
