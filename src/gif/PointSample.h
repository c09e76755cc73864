#pragma once
// Point-sampled resize: every output pixel is a copy of one source pixel,
// no averaging. The whole source is mapped onto the whole output at the
// exact ratio of the two sizes, so nothing is cropped when the sizes do not
// divide evenly.

#include "platform/Bitmap32.h"

namespace quorvale {

// Output pixel (x, y) takes the source pixel under its centre:
// source x = floor((x + 1/2) * sourceWidth / newWidth), likewise for y.
TBitmap32 PointSample(const TBitmap32& source, int newWidth, int newHeight);

// The frame of a reduced export: width div divisor x height div divisor.
// A divisor of 0 or less throws std::invalid_argument.
TBitmap32 ReduceByDivisor(const TBitmap32& source, int divisor);

}  // namespace quorvale
