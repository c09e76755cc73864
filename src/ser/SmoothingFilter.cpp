#include "ser/SmoothingFilter.h"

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
constexpr Lanes RoundSixteenths(Lanes n) { return ((n + 7 * kLaneOnes + ((n >> 4) & kLaneOnes)) >> 4) & kLaneBytes; }

constexpr TColor32 Pack(Lanes v) {
    return 0xFF000000u | TColor32((v >> 16) & 0xFF0000u) | TColor32((v >> 8) & 0xFF00u) | TColor32(v & 0xFFu);
}

}  // namespace

void SmoothBitmap(TBitmap32& bitmap) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    if (width < 3 || height < 3) return;
    for (int y = 1; y < height - 1; ++y) {
        // Row y - 1 is final already; rows y and y + 1 still hold old values.
        const TColor32* above = bitmap.ScanLine(y - 1);
        TColor32* row = bitmap.ScanLine(y);
        const TColor32* below = bitmap.ScanLine(y + 1);
        // Column sums above + 2 x centre + below. `left` already uses the new
        // value of the pixel just written, as the in-place pass demands.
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
}

}  // namespace quorvale
