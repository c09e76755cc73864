#include "player/ViewFit.h"

#include <algorithm>
#include <cstdint>

namespace quorvale {
namespace {

// numerator / denominator rounded to nearest, ties to even; both >= 0,
// denominator > 0. Exact integer arithmetic, so 299.7 and 0.5 round the same
// on every machine.
std::int64_t DivideRounded(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t quotient = numerator / denominator;
    const std::int64_t twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0)) return quotient + 1;
    return quotient;
}

}  // namespace

AreaSize ImageAreaOf(int viewWidth, int viewHeight) {
    return {std::max(0, viewWidth - kScrollBarSize), std::max(0, viewHeight - kScrollBarSize)};
}

DrawRect FitImage(AreaSize area, int imageWidth, int imageHeight) {
    if (area.Width <= 0 || area.Height <= 0 || imageWidth <= 0 || imageHeight <= 0) return {};
    const std::int64_t vw = area.Width, vh = area.Height, w = imageWidth, h = imageHeight;
    std::int64_t drawW = w, drawH = h;
    if (w > vw || h > vh) {
        // VW / W >= VH / H, compared without division: the height limits.
        if (vw * h >= vh * w) {
            drawH = vh;
            drawW = DivideRounded(w * vh, h);
        } else {
            drawW = vw;
            drawH = DivideRounded(h * vw, w);
        }
        // A sliver of an image still shows as one pixel.
        drawW = std::max<std::int64_t>(1, drawW);
        drawH = std::max<std::int64_t>(1, drawH);
    }
    return {int(DivideRounded(vw - drawW, 2)), int(DivideRounded(vh - drawH, 2)), int(drawW), int(drawH)};
}

}  // namespace quorvale
