#pragma once
// Thumbnails of SER captures for file managers: the first frame, shrunk to fit
// a square and stretched so it reads at a glance.
//
// Unlike the gray JPEG previews (SerReader.h), a thumbnail
//   - keeps the full value of 16-bit samples and stretches the frame linearly
//     so that its brightest sample becomes 255 (an all-zero frame stays
//     black), with one factor for all channels so colours keep their balance;
//   - is in colour for colour id 100 (RGB) and 101 (BGR), three interleaved
//     samples per pixel, and for the Bayer ids 8-11 (RGGB, GRBG, GBRG, BGGR);
//     every other id is one gray sample per pixel.
//
// Bayer frames become one colour pixel per 2 x 2 cell (red, the mean of the two
// greens, blue), so their picture is half the frame's width and height. An odd
// last row or column belongs to no whole cell and is left out; a frame one
// sample wide or high has no whole cell at all and is shown as gray.
//
// Shrinking averages areas (AreaShrink.h).
//
// Depths 1-8 are one byte per sample, 9-16 a word in the header's byte
// order (SerHeader.h). A file that ends inside frame 1 is black where its data
// is missing. Only the header and frame 1 are read, in bands, so neither the
// file's size nor the frame's needs memory.

#include <string>

#include "ser/AreaShrink.h"

namespace quorvale {

// The largest side a thumbnail may be asked for: freedesktop's largest
// thumbnail size (xx-large) is 1024.
inline constexpr int kMaxThumbnailSide = 1024;

// The thumbnail of the SER file at `path`, at most maxSide (1 to
// kMaxThumbnailSide) pixels on either side. Throws std::runtime_error naming
// the file when it cannot be opened or read, is no SER capture ("<path>: "
// and the reason SerHeaderProblem gives: no "LUCAM-RECORDER" at the start, a
// header cut short, width, height or depth below 1, depth above 16), or has
// a frame of more than kMaxImagePixels pixels (CheckSerFramePixels); nothing
// is allocated for the frame before the header has passed.
Thumbnail MakeSerThumbnail(const std::string& path, int maxSide);

}  // namespace quorvale
