#pragma once
// JPEG and PNG decoding into TBitmap32 at 8 bits per channel. Gray, palette,
// 16-bit and alpha PNGs are all expanded to 0xAARRGGBB; the alpha a PNG
// carries is kept in the pixel, JPEGs are opaque.
//
// Every failure is a std::runtime_error with a readable message: a file that
// cannot be opened names its path and the reason, damaged data gives the
// codec's own message, and an image whose header asks for more pixels than
// kMaxImagePixels is refused before anything is allocated.

#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"

namespace quorvale {

// Largest pixel count a header may ask for (width * height, in 64 bits).
// 1 << 28 pixels is 1 GiB of 32-bit pixels.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;

struct ImageSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const ImageSize&) const = default;
};

// Recognises JPEG and PNG by the file's first bytes; anything else fails with
// "Unknown image format".
TBitmap32 LoadImageFromFile(const std::string& path);
// The same into `bitmap`, reusing its pixel storage when it already has the
// image's size (every pixel is then overwritten): a player showing frame
// after frame of one size allocates nothing. After a failure `bitmap` holds
// unspecified pixels.
void LoadImageFromFile(const std::string& path, TBitmap32& bitmap);

// Picks the decoder by the file's extension, ignoring letter case: .jpg and
// .jpeg decode as JPEG, .png as PNG. A PNG named .jpg fails with the JPEG
// decoder's message; another extension fails with
// "Unknown picture file extension (.<ext>)".
TBitmap32 LoadImageByExtension(const std::string& path);

// The image's size as LoadImageByExtension would decode it, for indexing.
// Still reads and checks all the compressed data, so a damaged file is
// rejected just as a full decode rejects it; it only skips the costly parts
// (JPEG: decodes at 1/8 scale; PNG: reads the rows into one reused buffer).
ImageSize ReadImageSizeByExtension(const std::string& path);

}  // namespace quorvale
