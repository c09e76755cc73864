#pragma once
// The 3 x 3 smoothing of the "Denoise JPGs" option.

#include <cstdint>

#include "platform/Bitmap32.h"

namespace quorvale {

// Smooths every interior pixel with the kernel
//     1 2 1
//     2 4 2   / 16
//     1 2 1
// in one pass, top to bottom and left to right, writing each result at once:
// a pixel sees the new values of its upper and left neighbours and the old
// values of the others. Each channel becomes N / 16 rounded to nearest, a half
// going to the even neighbour, where N is the weighted sum; alpha becomes 255.
// The border rows and columns are read but kept, so a bitmap under 3 x 3 is
// left alone.
void SmoothBitmap(TBitmap32& bitmap);

// Room a row needs before its first sample and after its last one for
// SmoothGrayRows, which reads there and writes back what it read.
inline constexpr int kSmoothMarginBefore = 64;
inline constexpr int kSmoothMarginAfter = 128;

// The same filter on gray rows of `width` samples, one byte each: smooths
// rows[1] ... rows[count] in place, rows[0] being the row above (already
// smoothed) and rows[count + 1] the row below (as it was). So a picture is
// smoothed by calls over its rows 1 ... height - 2 from the top, in pieces
// of any size. Every row needs the margins above.
void SmoothGrayRows(std::uint8_t* const* rows, int count, int width);
// The count SmoothGrayRows works through fastest: rows of a piece are
// smoothed side by side, and a piece of this many keeps every lane busy.
int SmoothGrayPiece();

}  // namespace quorvale
