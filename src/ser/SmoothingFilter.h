#pragma once
// The 3 x 3 smoothing of the "Denoise JPGs" option.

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

}  // namespace quorvale
