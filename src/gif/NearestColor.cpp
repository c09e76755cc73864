#include "gif/NearestColor.h"

#include <algorithm>
#include <stdexcept>

namespace quorvale {

NearestColorFinder::NearestColorFinder(const TPalette& palette) : palette_(palette) {
    if (palette_.empty() || palette_.size() > 256) throw std::invalid_argument("Palette must hold 1 to 256 colours");
    constexpr std::size_t cells = std::size_t(1) << (3 * kCellBits);
    cellStart_.assign(cells, -1);
    cellEnd_.assign(cells, 0);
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

std::int32_t NearestColorFinder::BuildCell(int cell) {
    constexpr int side = 1 << kCellShift;
    constexpr int mask = (1 << kCellBits) - 1;
    const int r0 = ((cell >> (2 * kCellBits)) & mask) << kCellShift;
    const int g0 = ((cell >> kCellBits) & mask) << kCellShift;
    const int b0 = (cell & mask) << kCellShift;
    const int r1 = r0 + side - 1, g1 = g0 + side - 1, b1 = b0 + side - 1;

    int minFarthest = 1 << 30;
    int nearestDistance[256];
    const std::size_t n = palette_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPaletteColor& p = palette_[i];
        nearestDistance[i] = AxisMin(p.R, r0, r1) + AxisMin(p.G, g0, g1) + AxisMin(p.B, b0, b1);
        const int farthest = AxisMax(p.R, r0, r1) + AxisMax(p.G, g0, g1) + AxisMax(p.B, b0, b1);
        minFarthest = std::min(minFarthest, farthest);
    }
    const auto start = std::int32_t(candidates_.size());
    for (std::size_t i = 0; i < n; ++i)
        if (nearestDistance[i] <= minFarthest)
            candidates_.push_back({palette_[i].R, palette_[i].G, palette_[i].B, std::uint8_t(i)});
    cellStart_[std::size_t(cell)] = start;
    cellEnd_[std::size_t(cell)] = std::int32_t(candidates_.size());
    return start;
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
