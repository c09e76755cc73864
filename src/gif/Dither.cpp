#include "gif/Dither.h"

#include <algorithm>
#include <utility>

#include "gif/NearestColor.h"

namespace quorvale {
namespace {

// Diffused errors are kept in 1/2^kShift, the three channels of a pixel
// side by side: sixteenths at full strength, 32nds (half of each share) when
// gentle. Each error row has one spare slot on either side, so the
// neighbours of the first and last pixel need no bounds checks; what lands
// there is never read.
struct ChannelErrors {
    int R = 0, G = 0, B = 0;
};
using ErrorRow = std::vector<ChannelErrors>;

// value + error / 2^kShift, rounded to nearest (halves up), clamped to
// 0..255, as (value * 2^kShift + half + error) >> kShift: the same, since
// value * 2^kShift is a multiple of 2^kShift. Each pixel waits for the one
// before it, so the part known ahead (`ahead`: value * 2^kShift + half +
// the error from the row above) is added in one step with the error that
// comes last, and the clamp, which few pixels need, is a branch the
// processor predicts rather than a step it must wait for.
template <int kShift>
inline int WithError(int ahead, int lastError) {
    const int v = (ahead + lastError) >> kShift;
    if (static_cast<unsigned>(v) > 255u) [[unlikely]]
        return v < 0 ? 0 : 255;
    return v;
}

// Pixel x of a row takes 7/16 of the error of the pixel before it in scan
// order, which is carried along rather than stored; its slot in the next row
// gets 1/16 of the error of the pixel before it, 5/16 of its own and 3/16 of
// the one after it. That slot is complete once the pixel after it is done,
// so it is written then, once, and the next row needs no clearing. Integer
// sums in another order: the same values as adding each share as it comes.
template <int kShift, bool kSkipSmall>
void Diffuse(const TBitmap32& bitmap, const TPalette& palette, std::uint8_t* indices) {
    constexpr int kHalf = 1 << (kShift - 1);
    // When gentle, an error under 3.5 levels (as a distance in RGB, so its
    // square at most 12) is not passed on.
    constexpr int kSmallError = 12;
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    NearestColorFinder finder(palette);
    ErrorRow current(static_cast<std::size_t>(width) + 2), next(static_cast<std::size_t>(width) + 2);

    for (int y = 0; y < height; ++y) {
        const bool leftToRight = (y % 2) == 0;
        const int step = leftToRight ? 1 : -1;
        const TColor32* row = bitmap.ScanLine(y);
        std::uint8_t* out = indices + std::size_t(y) * std::size_t(width);
        // Slot x + 1 holds pixel x's error from the row above.
        const ChannelErrors* here = current.data() + (leftToRight ? 1 : width);
        ChannelErrors* below = next.data() + (leftToRight ? 1 : width);
        // The error of the pixel before (1) and the one before that (2), in
        // scan order; none before the first pixel.
        int r1 = 0, g1 = 0, b1 = 0, r2 = 0, g2 = 0, b2 = 0;

        for (int i = 0, x = leftToRight ? 0 : width - 1; i < width; ++i, x += step, here += step, below += step) {
            const TColor32 pixel = row[x];
            const int r = WithError<kShift>((RedComponent(pixel) << kShift) + kHalf + here->R, r1 * 7);
            const int g = WithError<kShift>((GreenComponent(pixel) << kShift) + kHalf + here->G, g1 * 7);
            const int b = WithError<kShift>((BlueComponent(pixel) << kShift) + kHalf + here->B, b1 * 7);
            const NearestColorFinder::Match chosen = finder.NearestMatch(r, g, b);
            out[x] = chosen.Index;
            int er = r - chosen.Color.R, eg = g - chosen.Color.G, eb = b - chosen.Color.B;
            if (kSkipSmall && er * er + eg * eg + eb * eb <= kSmallError) er = eg = eb = 0;
            if (i > 0) below[-step] = {r2 + r1 * 5 + er * 3, g2 + g1 * 5 + eg * 3, b2 + b1 * 5 + eb * 3};
            r2 = r1, g2 = g1, b2 = b1;
            r1 = er, g1 = eg, b1 = eb;
        }
        below[-step] = {r2 + r1 * 5, g2 + g1 * 5, b2 + b1 * 5};
        std::swap(current, next);
    }
}

}  // namespace

void DitherFloydSteinbergInto(const TBitmap32& bitmap, const TPalette& palette, DitherStrength strength,
                              std::uint8_t* out) {
    if (bitmap.Empty()) return;
    if (strength == DitherStrength::Full)
        Diffuse<4, false>(bitmap, palette, out);
    else
        Diffuse<5, true>(bitmap, palette, out);
}

std::vector<std::uint8_t> DitherFloydSteinberg(const TBitmap32& bitmap, const TPalette& palette,
                                               DitherStrength strength) {
    std::vector<std::uint8_t> indices(bitmap.PixelCount());
    DitherFloydSteinbergInto(bitmap, palette, strength, indices.data());
    return indices;
}

}  // namespace quorvale
