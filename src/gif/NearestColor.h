#pragma once
// Exact nearest palette colour by squared RGB distance, ties going to the
// lowest palette index: the same answer as comparing against every entry,
// without paying 256 comparisons per pixel.
//
// RGB space is cut into cubic cells. The first query that falls into a cell
// lists the palette entries that can be nearest to some colour of that cell:
// those whose distance to the cell is no more than the smallest "farthest
// corner" distance of any entry (Heckbert's locally sorted search). Every
// colour of the cell has its nearest entry, and every entry tied with it, in
// that list; the list keeps palette order, so a strict comparison reproduces
// the lowest-index tie-break of a full scan.
//
// Two levels keep both the lists and their building cheap: a fine cell
// (4 x 4 x 4 colours) takes its list from the list of the coarse cell
// (16 x 16 x 16) that holds it, never from the whole palette. That is
// exact: for a cell inside another, the distance to the cell can only grow
// and the smallest farthest-corner distance only shrink, so the fine list is
// a subset of the coarse one.

#include <cstdint>
#include <vector>

#include "gif/Palette.h"

namespace quorvale {

class NearestColorFinder {
public:
    explicit NearestColorFinder(const TPalette& palette);

    // Index of the nearest palette entry; channels 0..255.
    std::uint8_t Nearest(int r, int g, int b) {
        const std::size_t cell = CellOf(r, g, b, kFineShift);
        if (fine_.Cells[cell].Start < 0) BuildFineCell(cell, r, g, b);
        const CellRange range = fine_.Cells[cell];
        const Candidate* c = fine_.Items.data() + range.Start;
        const Candidate* end = fine_.Items.data() + range.End;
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
    static constexpr int kCoarseShift = 4;  // coarse cells: 16 colours a side
    static constexpr int kFineShift = 2;    // fine cells: 4 colours a side

    struct Candidate {
        std::uint8_t R, G, B, Index;
    };
    struct CellRange {
        std::int32_t Start = -1;  // -1 until the cell is first queried
        std::int32_t End = 0;
    };
    struct CellLists {
        void Reset(std::size_t cells) {
            Cells.assign(cells, CellRange{});
            Items.clear();
        }
        std::vector<CellRange> Cells;  // where each built cell's list lies in Items
        std::vector<Candidate> Items;  // every built cell's list, one after another
    };

    static int Distance(const Candidate& c, int r, int g, int b) {
        const int dr = r - c.R, dg = g - c.G, db = b - c.B;
        return dr * dr + dg * dg + db * db;  // at most 3 * 255^2: fits an int
    }
    static std::size_t CellOf(int r, int g, int b, int shift) {
        const int bits = 8 - shift;
        return std::size_t(((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift));
    }
    static void Build(CellLists& lists, std::size_t cell, int shift, const Candidate* first, const Candidate* last,
                      int r, int g, int b);
    void BuildFineCell(std::size_t cell, int r, int g, int b);

    std::vector<Candidate> palette_;  // with each entry's index
    CellLists coarse_;
    CellLists fine_;
};

// The plain search over every entry, lowest index on ties (for tests and as
// the definition the finder must match).
std::uint8_t BruteForceNearest(const TPalette& palette, int r, int g, int b);

}  // namespace quorvale
