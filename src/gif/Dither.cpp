#include "gif/Dither.h"

#include <algorithm>
#include <utility>

#include "gif/NearestColor.h"

namespace quorvale {
namespace {

// Diffused errors are kept in sixteenths, the three channels of a pixel side
// by side. Each error row has one spare slot on either side, so the
// neighbours of the first and last pixel need no bounds checks; what lands
// there is never read.
struct ChannelErrors {
    int R = 0, G = 0, B = 0;
};
using ErrorRow = std::vector<ChannelErrors>;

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
    ErrorRow current(static_cast<std::size_t>(width) + 2), next(static_cast<std::size_t>(width) + 2);

    for (int y = 0; y < height; ++y) {
        const bool leftToRight = (y % 2) == 0;
        const int step = leftToRight ? 1 : -1;
        const TColor32* row = bitmap.ScanLine(y);
        std::uint8_t* out = indices.data() + std::size_t(y) * std::size_t(width);
        std::fill(next.begin(), next.end(), ChannelErrors{});
        // Slot x + 1 holds pixel x's error; `ahead` is one slot further in
        // scan direction, `behind` one slot back.
        ChannelErrors* here = current.data() + (leftToRight ? 1 : width);
        ChannelErrors* below = next.data() + (leftToRight ? 1 : width);

        for (int i = 0, x = leftToRight ? 0 : width - 1; i < width; ++i, x += step, here += step, below += step) {
            const TColor32 pixel = row[x];
            const int r = WithError(RedComponent(pixel), here->R);
            const int g = WithError(GreenComponent(pixel), here->G);
            const int b = WithError(BlueComponent(pixel), here->B);
            const std::uint8_t index = finder.Nearest(r, g, b);
            out[x] = index;

            const TPaletteColor& chosen = palette[index];
            const int er = r - chosen.R, eg = g - chosen.G, eb = b - chosen.B;
            ChannelErrors& ahead = here[step];
            ahead.R += er * 7;
            ahead.G += eg * 7;
            ahead.B += eb * 7;
            ChannelErrors& belowBehind = below[-step];
            belowBehind.R += er * 3;
            belowBehind.G += eg * 3;
            belowBehind.B += eb * 3;
            below->R += er * 5;
            below->G += eg * 5;
            below->B += eb * 5;
            ChannelErrors& belowAhead = below[step];
            belowAhead.R += er;
            belowAhead.G += eg;
            belowAhead.B += eb;
        }
        std::swap(current, next);
    }
    return indices;
}

}  // namespace quorvale
