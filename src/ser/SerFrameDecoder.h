#pragma once
// Any frame of a SER capture as the camera saw it, at 8 bits per channel.
//
//   - Mono (colour id 0, the CMY Bayer family 16-19, any unknown id): one
//     gray sample per pixel.
//   - RGB (100) and BGR (101): three samples per pixel, given as R, G, B.
//   - Bayer (8-11: RGGB, GRBG, GBRG, BGGR): demosaiced to full resolution
//     with the linear method of Malvar, He and Cutler (2004), mirrored at the
//     edges so that every pixel keeps the pattern's colours; a frame less
//     than 2 pixels wide or high has no whole 2 x 2 cell and is read as mono.
//     Each pixel keeps its own sample in its own colour.
//   - Samples of depth d (1 to 16; one byte up to 8 bits, a 16-bit word in
//     the header's byte order above) map 0 ... 2^d - 1 onto 0 ... 255,
//     rounded to nearest; samples above 2^d - 1 are white. Stretched, the
//     frame's brightest sample maps to 255 instead, with one factor for all
//     channels (an all-black frame stays black). Any other depth gives a
//     black picture.
//   - Samples a cut-short file does not hold are black: a Bayer or mono
//     pixel without its sample is black, an RGB pixel has 0 in each channel
//     whose sample is missing.
//
// Only the frame asked for is read, in bands of rows, so the memory used is
// the picture and a few rows of work whatever the capture's length, and a
// header that declares more than the file holds costs no more than the
// picture. A frame of more than kMaxImagePixels pixels is refused before
// anything is allocated for it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/FileSystem.h"
#include "ser/SerHeader.h"

namespace quorvale {

// An 8-bit picture: rows top to bottom, Channels samples per pixel.
struct FrameImage {
    int Width = 0;
    int Height = 0;
    int Channels = 1;  // 1: gray; 3: red, green, blue
    std::vector<std::uint8_t> Samples;
    bool operator==(const FrameImage&) const = default;
};

struct FrameDecodeOptions {
    // The brightest sample of the frame becomes 255: a dim capture, or 12-bit
    // data stored in the low bits of 16-bit words, shows its picture.
    bool Stretch = false;
};

// 1 for a picture read as mono, 3 for RGB, BGR and Bayer pictures.
int SerPictureChannels(const SerHeader& header);

// Frame `index` (from 0) of the capture open as `file`, whose header is
// `header`. The header's width and height must be at least 1; nothing else
// of it is checked (the signature, the frame count), so a caller may be as
// lenient as it likes. A frame past the end of the file is black.
//
// Throws std::runtime_error "<path>: the image is too large (<w> x <h>
// pixels, more than <cap>)" above the pixel cap, "<path>: not enough
// memory for a frame of <w> x <h> pixels" when the picture cannot be
// allocated, and the file's read errors.
//
// Into a bitmap: gray v as red = green = blue = v, alpha 0, as the gray
// previews are; a bitmap of the frame's size is refilled in its own memory.
void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    TBitmap32& bitmap);
void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameImage& image);

// Where rows go as they are made, from the top, when no picture of the whole
// frame is wanted: a picture read as mono comes as gray rows, any other as
// colour rows. A row is valid during the call only.
class FrameRowSink {
public:
    virtual ~FrameRowSink() = default;
    virtual void GrayRow(const std::uint8_t* samples) = 0;  // width samples
    virtual void ColourRow(const TColor32* pixels) = 0;     // width pixels, alpha 0
};
// The frame's rows into `sink`, in the memory of a few rows.
void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameRowSink& sink);

// What the frame readers share. Throws "<path>: the image is too large
// (<w> x <h> pixels, more than <cap>)" when width x height is above
// kMaxImagePixels: checked before anything is allocated for a frame.
void CheckSerFramePixels(const std::string& path, std::int32_t width, std::int32_t height);
inline void CheckSerFramePixels(const std::string& path, const SerHeader& header) {
    CheckSerFramePixels(path, header.Width, header.Height);
}
// Throws "<path>: not enough memory for a frame of <w> x <h> pixels".
[[noreturn]] void ThrowNoMemoryForFrame(const std::string& path, std::int32_t width, std::int32_t height);
// Gives `bitmap` the frame's size, keeping its memory when it has that size
// already (fresh memory costs a page fault per 4 KiB, which for a large
// frame takes longer than encoding the JPEG); returns whether it did. Throws
// "<path>: not enough memory for a frame of <w> x <h> pixels".
bool SizeSerFrameBitmap(const std::string& path, int width, int height, TBitmap32& bitmap);

}  // namespace quorvale
