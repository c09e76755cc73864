#pragma once
// Maps a true-colour frame onto its palette by Floyd-Steinberg error
// diffusion in serpentine order (even rows left to right, odd rows right to
// left), each channel plus its diffused error clamped to 0..255 before the
// nearest palette colour is chosen.
//
// Full strength is the classic method and what the window's export uses:
// the whole error goes on. Gentle passes half of it on, and nothing of an
// error too small to see (under 3 levels over the three channels, as a sum
// of squares): for a palette made to fit the frame closely, bands in smooth
// gradients still break up, while the noise that full strength adds to every
// pixel, and which sensor noise makes needless, stays out (higher PSNR,
// smaller files).

#include <cstdint>
#include <vector>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"

namespace quorvale {

enum class DitherStrength { Full, Gentle };

// One palette index per pixel, rows from the top. The palette must not be
// empty unless the bitmap has no pixels.
std::vector<std::uint8_t> DitherFloydSteinberg(const TBitmap32& bitmap, const TPalette& palette,
                                               DitherStrength strength = DitherStrength::Full);

// The same indices written to `out`, width bytes a row. `out` may be the
// bitmap's own storage (its first Width() x Height() bytes), so that a frame
// is mapped without a second buffer: row y's indices take a quarter of a
// row's bytes, so they land on pixels of rows up to (y + 1) / 4, all read
// before (row 0, mapped left to right, overwrites pixels it has passed).
void DitherFloydSteinbergInto(const TBitmap32& bitmap, const TPalette& palette, DitherStrength strength,
                              std::uint8_t* out);

}  // namespace quorvale
