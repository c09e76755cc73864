#pragma once
// Maps a true-colour frame onto its palette by Floyd-Steinberg error
// diffusion in serpentine order (even rows left to right, odd rows right to
// left), each channel plus its diffused error clamped to 0..255 before the
// nearest palette colour is chosen.

#include <cstdint>
#include <vector>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"

namespace quorvale {

// One palette index per pixel, rows from the top. The palette must not be
// empty unless the bitmap has no pixels.
std::vector<std::uint8_t> DitherFloydSteinberg(const TBitmap32& bitmap, const TPalette& palette);

}  // namespace quorvale
