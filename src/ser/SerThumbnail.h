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
// Shrinking averages areas: output pixel i of a side of n source pixels
// shrunk to m covers the source pixels [floor(i*n/m), floor((i+1)*n/m)), all
// with the same weight. Each source pixel counts once and fully, so the sums
// stay exact integers; the edges differ from an exact box filter by less than
// one source pixel, which no thumbnail shows.
//
// Depths 1-8 are one byte per sample, 9-16 a word in the header's byte
// order (SerHeader.h). A file that ends inside frame 1 is black where its data
// is missing. Only the header and frame 1 are read, in bands, so neither the
// file's size nor the frame's needs memory.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvale {

// The largest side a thumbnail may be asked for: freedesktop's largest
// thumbnail size (xx-large) is 1024.
inline constexpr int kMaxThumbnailSide = 1024;

struct Thumbnail {
    int Width = 0;
    int Height = 0;
    int Channels = 1;                   // 1: gray; 3: red, green, blue
    std::vector<std::uint8_t> Samples;  // rows top to bottom, Channels bytes per pixel
};

// The size of a picture of width x height shrunk to fit maxSide x maxSide with
// its aspect kept: the longer side becomes maxSide and the other is rounded to
// the nearest whole pixel, at least 1. A picture that already fits keeps its
// size. All arguments are at least 1.
struct ThumbnailSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const ThumbnailSize&) const = default;
};
ThumbnailSize FitThumbnail(std::int64_t width, std::int64_t height, int maxSide);

// The thumbnail of the SER file at `path`, at most maxSide (1 to
// kMaxThumbnailSide) pixels on either side. Throws std::runtime_error naming
// the file when it cannot be opened or read, is no SER capture ("<path>: "
// and the reason SerHeaderProblem gives: no "LUCAM-RECORDER" at the start, a
// header cut short, width, height or depth below 1, depth above 16), or has
// a frame of more than kMaxImagePixels pixels (CheckSerFramePixels); nothing
// is allocated for the frame before the header has passed.
Thumbnail MakeSerThumbnail(const std::string& path, int maxSide);

}  // namespace quorvale
