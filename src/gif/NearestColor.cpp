#include "gif/NearestColor.h"

#include <algorithm>
#include <stdexcept>

namespace quorvale {

NearestColorFinder::NearestColorFinder(const TPalette& palette) {
    if (palette.empty() || palette.size() > 256) throw std::invalid_argument("Palette must hold 1 to 256 colours");
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette_.push_back({palette[i].R, palette[i].G, palette[i].B, std::uint8_t(i)});
    coarse_.Reset(std::size_t(1) << (3 * (8 - kCoarseShift)));
    fine_.Reset(std::size_t(1) << (3 * (8 - kFineShift)));
}

namespace {

// Squared distance from v to the interval [lo, hi] along one axis, and to
// the farther end of it.
inline int AxisMin(int v, int lo, int hi) {
    const int d = v < lo ? lo - v : (v > hi ? v - hi : 0);
    return d * d;
}
inline int AxisMax(int v, int lo, int hi) {
    const int d = std::max(v - lo, hi - v);
    return d * d;
}

}  // namespace

// Lists, in their order, the entries of [first, last) that can be nearest to
// some colour of the cell of side 2^shift holding (r, g, b). The entry with
// the smallest farthest-corner distance always qualifies, so no list is
// empty.
void NearestColorFinder::Build(CellLists& lists, std::size_t cell, int shift, const Candidate* first,
                               const Candidate* last, int r, int g, int b) {
    const int side = 1 << shift;
    const int r0 = r & ~(side - 1), g0 = g & ~(side - 1), b0 = b & ~(side - 1);
    const int r1 = r0 + side - 1, g1 = g0 + side - 1, b1 = b0 + side - 1;
    int minFarthest = 1 << 30;
    int nearest[256];
    int n = 0;
    for (const Candidate* p = first; p != last; ++p, ++n) {
        nearest[n] = AxisMin(p->R, r0, r1) + AxisMin(p->G, g0, g1) + AxisMin(p->B, b0, b1);
        minFarthest = std::min(minFarthest, AxisMax(p->R, r0, r1) + AxisMax(p->G, g0, g1) + AxisMax(p->B, b0, b1));
    }
    const auto start = std::int32_t(lists.Items.size());
    n = 0;
    for (const Candidate* p = first; p != last; ++p, ++n)
        if (nearest[n] <= minFarthest) lists.Items.push_back(*p);
    lists.Cells[cell] = {start, std::int32_t(lists.Items.size())};
}

void NearestColorFinder::BuildFineCell(std::size_t cell, int r, int g, int b) {
    const std::size_t coarseCell = CellOf(r, g, b, kCoarseShift);
    if (coarse_.Cells[coarseCell].Start < 0)
        Build(coarse_, coarseCell, kCoarseShift, palette_.data(), palette_.data() + palette_.size(), r, g, b);
    // Build() may grow fine_.Items, never coarse_.Items: the range stays valid.
    const Candidate* first = coarse_.Items.data() + coarse_.Cells[coarseCell].Start;
    const Candidate* last = coarse_.Items.data() + coarse_.Cells[coarseCell].End;
    Build(fine_, cell, kFineShift, first, last, r, g, b);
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
