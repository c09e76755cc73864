#include "ser/SmoothingFilter.h"

#include <algorithm>
#include <cstdint>

namespace quorvale {
namespace {

// The three colour channels spread into 16-bit lanes of one 64-bit word (red
// in bits 32-47, green in 16-31, blue in 0-15), so one addition serves all
// three. A weighted sum is at most 16 x 255 = 4080 per lane, and the rounding
// below adds at most 8 more: no lane ever carries into the next.
using Lanes = std::uint64_t;
constexpr Lanes kLaneOnes = 0x0000'0001'0001'0001ull;
constexpr Lanes kLaneBytes = 0x0000'00FF'00FF'00FFull;

constexpr Lanes Spread(TColor32 p) {
    return (Lanes(p & 0xFF0000u) << 16) | (Lanes(p & 0xFF00u) << 8) | Lanes(p & 0xFFu);
}

// N / 16 rounded half to even in every lane: with q = N div 16, adding 7 plus
// the low bit of q carries into q exactly when the remainder is above 8, or is
// 8 and q is odd.
constexpr Lanes RoundSixteenths(Lanes n) {
    return ((n + 7 * kLaneOnes + ((n >> 4) & kLaneOnes)) >> 4) & kLaneBytes;
}

constexpr TColor32 Pack(Lanes v) {
    return 0xFF000000u | TColor32((v >> 16) & 0xFF0000u) | TColor32((v >> 8) & 0xFF00u) | TColor32(v & 0xFFu);
}

// Smooths interior row y in colour. Column sums above + 2 x centre + below
// run along the row; `left` already uses the new value of the pixel just
// written, as the in-place pass demands.
void SmoothColourRow(const TColor32* above, TColor32* row, const TColor32* below, int width) {
    Lanes outerMid = Spread(above[1]) + Spread(below[1]);
    Lanes left = Spread(above[0]) + Spread(below[0]) + 2 * Spread(row[0]);
    Lanes mid = outerMid + 2 * Spread(row[1]);
    for (int x = 1; x < width - 1; ++x) {
        const Lanes outerRight = Spread(above[x + 1]) + Spread(below[x + 1]);
        const Lanes right = outerRight + 2 * Spread(row[x + 1]);
        const Lanes result = RoundSixteenths(left + 2 * mid + right);
        row[x] = Pack(result);
        left = outerMid + 2 * result;
        outerMid = outerRight;
        mid = right;
    }
}

// The same for rows whose pixels all have red = green = blue, as previews
// do: one channel is computed and copied to the other two, for the same
// result in about half the work. Sums stay below 4096.
struct GrayRowPass {
    const TColor32* above;
    TColor32* row;
    const TColor32* below;
    unsigned outerMid = 0;
    unsigned left = 0;
    unsigned mid = 0;

    static unsigned V(TColor32 p) { return p & 0xFFu; }

    void Start() {
        outerMid = V(above[1]) + V(below[1]);
        left = V(above[0]) + V(below[0]) + 2 * V(row[0]);
        mid = outerMid + 2 * V(row[1]);
    }
    void Step(int x) {
        const unsigned outerRight = V(above[x + 1]) + V(below[x + 1]);
        const unsigned right = outerRight + 2 * V(row[x + 1]);
        const unsigned n = left + 2 * mid + right;
        const unsigned result = (n + 7 + ((n >> 4) & 1u)) >> 4;  // RoundSixteenths, one lane
        row[x] = 0xFF000000u | result * 0x010101u;
        left = outerMid + 2 * result;
        outerMid = outerRight;
        mid = right;
    }
};

void SmoothGrayRow(const TColor32* above, TColor32* row, const TColor32* below, int width) {
    GrayRowPass pass{above, row, below};
    pass.Start();
    for (int x = 1; x < width - 1; ++x) pass.Step(x);
}

// Each pixel waits for the one to its left, so one row is a chain of
// dependent steps. Two rows run together, the lower one two columns behind:
// by then the three pixels it reads above are final, and the upper row has not
// read the lower row's pixels it is about to change. The chains are
// independent, so the processor overlaps them.
void SmoothGrayRowPair(const TColor32* above, TColor32* upper, TColor32* lower, const TColor32* below, int width) {
    const int lastX = width - 2;
    GrayRowPass first{above, upper, lower};
    GrayRowPass second{upper, lower, below};
    first.Start();
    int x = 1;
    for (; x <= 2 && x <= lastX; ++x) first.Step(x);
    second.Start();
    for (; x <= lastX; ++x) {
        first.Step(x);
        second.Step(x - 2);
    }
    for (int tail = std::max(1, lastX - 1); tail <= lastX; ++tail) second.Step(tail);
}

bool IsGrayRow(const TColor32* row, int width) {
    TColor32 differences = 0;
    for (int x = 0; x < width; ++x) differences |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
    return differences == 0;
}

}  // namespace

void SmoothBitmap(TBitmap32& bitmap) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    if (width < 3 || height < 3) return;
    // Whether row y - 1 (as already smoothed) and rows y, y + 1 (as they were)
    // are gray.
    bool aboveGray = IsGrayRow(bitmap.ScanLine(0), width);
    bool rowGray = IsGrayRow(bitmap.ScanLine(1), width);
    for (int y = 1; y < height - 1;) {
        const TColor32* above = bitmap.ScanLine(y - 1);
        TColor32* row = bitmap.ScanLine(y);
        TColor32* below = bitmap.ScanLine(y + 1);
        const bool belowGray = IsGrayRow(below, width);
        if (aboveGray && rowGray && belowGray && y + 1 < height - 1) {
            const TColor32* further = bitmap.ScanLine(y + 2);
            const bool furtherGray = IsGrayRow(further, width);
            if (furtherGray) {
                SmoothGrayRowPair(above, row, below, further, width);
                aboveGray = true;
                rowGray = furtherGray;
                y += 2;
                continue;
            }
        }
        if (aboveGray && rowGray && belowGray) {
            SmoothGrayRow(above, row, below, width);
            aboveGray = true;
        } else {
            SmoothColourRow(above, row, below, width);
            aboveGray = IsGrayRow(row, width);
        }
        rowGray = belowGray;
        ++y;
    }
}

}  // namespace quorvale
