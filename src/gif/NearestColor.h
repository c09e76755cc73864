#pragma once
// Exact nearest palette colour by squared RGB distance, ties going to the
// lowest palette index: the same answer as comparing against every entry,
// without paying 256 comparisons per pixel.
//
// RGB space is cut into 32 x 32 x 32 cells of 8 x 8 x 8 colours. The first
// query that falls into a cell lists the palette entries that can be nearest
// to some colour of that cell: those whose distance to the cell is no more
// than the smallest "farthest corner" distance of any entry (Heckbert's
// locally sorted search). Any colour of the cell has its nearest entry, and
// every entry tied with it, in that list; the list keeps palette order, so a
// strict comparison reproduces the lowest-index tie-break of a full scan.

#include <cstdint>
#include <vector>

#include "gif/Palette.h"

namespace quorvale {

class NearestColorFinder {
public:
    explicit NearestColorFinder(const TPalette& palette);

    // Index of the nearest palette entry; the palette must not be empty.
    std::uint8_t Nearest(int r, int g, int b) {
        const int cell = ((r >> kCellShift) << (2 * kCellBits)) | ((g >> kCellShift) << kCellBits) | (b >> kCellShift);
        std::int32_t start = cellStart_[std::size_t(cell)];
        if (start < 0) start = BuildCell(cell);
        const Candidate* c = candidates_.data() + start;
        const Candidate* end = candidates_.data() + cellEnd_[std::size_t(cell)];
        std::uint8_t best = c->Index;
        int bestDistance = Distance(*c, r, g, b);
        for (++c; c != end; ++c) {
            const int d = Distance(*c, r, g, b);
            if (d < bestDistance) {
                bestDistance = d;
                best = c->Index;
            }
        }
        return best;
    }

private:
    static constexpr int kCellBits = 5;               // 32 cells per channel
    static constexpr int kCellShift = 8 - kCellBits;  // 8 colours per cell side

    struct Candidate {
        std::uint8_t R, G, B, Index;
    };
    static int Distance(const Candidate& c, int r, int g, int b) {
        const int dr = r - c.R, dg = g - c.G, db = b - c.B;
        return dr * dr + dg * dg + db * db;  // at most 3 * 255^2: fits an int
    }
    std::int32_t BuildCell(int cell);

    TPalette palette_;
    std::vector<std::int32_t> cellStart_;  // -1 until the cell is first queried
    std::vector<std::int32_t> cellEnd_;
    std::vector<Candidate> candidates_;
};

// The plain search over every entry, lowest index on ties (for tests and as
// the definition the finder must match).
std::uint8_t BruteForceNearest(const TPalette& palette, int r, int g, int b);

}  // namespace quorvale
