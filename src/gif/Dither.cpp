#include "gif/Dither.h"

#include <algorithm>
#include <utility>

#include "gif/NearestColor.h"

namespace quorvale {
namespace {

// Diffused errors are kept in sixteenths. Each error row has one spare
// element on either side, so the neighbours of the first and last pixel
// need no bounds checks; what lands there is never read.
struct ErrorRow {
    explicit ErrorRow(std::size_t width) : R(width + 2), G(width + 2), B(width + 2) {}
    void Clear() {
        std::fill(R.begin(), R.end(), 0);
        std::fill(G.begin(), G.end(), 0);
        std::fill(B.begin(), B.end(), 0);
    }
    std::vector<int> R, G, B;
};

// value + error/16, rounded to nearest (halves up), clamped to 0..255.
inline int WithError(int value, int errorSixteenths) {
    return std::clamp(value + ((errorSixteenths + 8) >> 4), 0, 255);
}

}  // namespace

std::vector<std::uint8_t> DitherFloydSteinberg(const TBitmap32& bitmap, const TPalette& palette) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    std::vector<std::uint8_t> indices(bitmap.PixelCount());
    if (indices.empty()) return indices;

    NearestColorFinder finder(palette);
    ErrorRow current{std::size_t(width)}, next{std::size_t(width)};

    for (int y = 0; y < height; ++y) {
        const bool leftToRight = (y % 2) == 0;
        const int step = leftToRight ? 1 : -1;
        const int xStart = leftToRight ? 0 : width - 1;
        const TColor32* row = bitmap.ScanLine(y);
        std::uint8_t* out = indices.data() + std::size_t(y) * std::size_t(width);
        next.Clear();

        for (int i = 0, x = xStart; i < width; ++i, x += step) {
            const std::size_t e = std::size_t(x) + 1;  // error slot of pixel x
            const TColor32 pixel = row[x];
            const int r = WithError(RedComponent(pixel), current.R[e]);
            const int g = WithError(GreenComponent(pixel), current.G[e]);
            const int b = WithError(BlueComponent(pixel), current.B[e]);
            const std::uint8_t index = finder.Nearest(r, g, b);
            out[x] = index;

            const TPaletteColor& chosen = palette[index];
            const int er = r - chosen.R, eg = g - chosen.G, eb = b - chosen.B;
            const std::size_t ahead = leftToRight ? e + 1 : e - 1;
            const std::size_t behind = leftToRight ? e - 1 : e + 1;
            current.R[ahead] += er * 7;
            current.G[ahead] += eg * 7;
            current.B[ahead] += eb * 7;
            next.R[behind] += er * 3;
            next.G[behind] += eg * 3;
            next.B[behind] += eb * 3;
            next.R[e] += er * 5;
            next.G[e] += eg * 5;
            next.B[e] += eb * 5;
            next.R[ahead] += er;
            next.G[ahead] += eg;
            next.B[ahead] += eb;
        }
        std::swap(current, next);
    }
    return indices;
}

}  // namespace quorvale
