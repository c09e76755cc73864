#pragma once
// JPEG and PNG decoding into TBitmap32 at 8 bits per channel. Gray, palette,
// 16-bit and alpha PNGs are all expanded to 0xAARRGGBB; the alpha a PNG
// carries is kept in the pixel, JPEGs are opaque.
//
// Every failure is a std::runtime_error whose message names the file's path
// first, then what went wrong: "<path>: cannot open: <reason>", or
// "<path>: <what is wrong> (<detail>)" for contents that are refused, e.g.
// "/night/f3.jpg: the file is cut short (Premature end of JPEG file)", the
// detail being the codec's own message. A file that no decoder claims gives
// "Unknown image format", the text the display's log line has always shown.
//
// The work a file can cause is bounded before anything large is allocated:
// its header may ask for at most kMaxImagePixels, and for at most
// kMaxPixelsPerFileByte per byte of the file; JPEG decoding also keeps its
// working memory within what JpegWorkingMemoryAllowed gives its file, its
// scans under kMaxJpegScans and the blocks those scans decode within what
// JpegDecodeBudget gives it. The index's size read applies the same limits
// as the full decode, so both accept and refuse the same files.

#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"

namespace quorvale {

// Largest pixel count a header may ask for (width * height, in 64 bits).
// 1 << 28 pixels is 1 GiB of 32-bit pixels.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;

// Pixels a header may ask for per byte of its file. Photographs and captures
// stay far below: Huffman-coded JPEG spends at least a bit on every 8 x 8
// block (at most 512 pixels a byte), and deflate packs at most 1032 to 1, so
// an 8-bit PNG stays under 1032 pixels a byte. What exceeds it is a file cut
// short, arithmetic-coded JPEG that runs out of data (the decoder then
// supplies zeros), end-of-band runs over whole scans, or a nearly blank PNG
// of fewer than 8 bits a pixel; such a file of a few hundred bytes would
// otherwise cost gigabytes and seconds.
inline constexpr std::uint64_t kMaxPixelsPerFileByte = 2048;

// The memory libjpeg may hold for the coefficients of a progressive or
// multi-scan JPEG: as much as the largest bitmap at most, and a file may ask
// for 256 bytes of it per byte it has (256 MiB whatever its size). A block of
// 64 coefficients takes 128 bytes; photographs spend several bytes of the
// file on it, a blank sky a few bits, so only a file made to be decoded in
// vain (hundreds of thousands of blocks described by next to nothing) asks
// for more.
inline constexpr std::uint64_t kMaxJpegWorkingMemory = kMaxImagePixels * 4;
inline constexpr std::uint64_t kJpegWorkingMemoryFloor = std::uint64_t(256) << 20;
inline constexpr std::uint64_t kJpegWorkingMemoryPerFileByte = 256;
std::uint64_t JpegWorkingMemoryAllowed(std::uint64_t fileSize);

// Scans a JPEG may have. Each scan passes over the whole image again; real
// progressive files have about ten.
inline constexpr int kMaxJpegScans = 500;

// What entropy decoding a JPEG may cost, in block decodes: each scan
// decodes every block of the components it holds, and a refinement scan of
// a progressive file also goes over every coefficient of its band in each
// block, so it counts 1 + band / 16 for each (a measured cost: a block of a
// refinement scan over all 63 coefficients takes about five times one of a
// first scan). A file may ask for 64 block decodes per byte it has and for
// 2^25 whatever its size, about half a second; the usual progressive
// scripts take 5 to 15 per block, a file of ordinary size decodes far below
// it. A scan that would take the count past the budget is not decoded: the
// decode stops there like an error.
inline constexpr std::uint64_t kJpegDecodeBudgetFloor = std::uint64_t(1) << 25;
inline constexpr std::uint64_t kJpegDecodesPerFileByte = 64;
std::uint64_t JpegDecodeBudget(std::uint64_t fileSize);

struct ImageSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const ImageSize&) const = default;
};

// Recognises JPEG and PNG by the file's first bytes (JPEG's start marker,
// PNG's signature), as the decoders themselves check them; anything else
// fails with "Unknown image format".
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

// What decoding a file holds at most, judged from its header alone (nothing
// is decoded): the bitmap's bytes, and the working memory of a progressive
// or multi-scan JPEG, which holds all its coefficients. A file the decoders
// would refuse from its header (unknown, cut short, over the limits) counts
// 0: its decode ends before anything large is allocated.
struct DecodeMemory {
    std::uint64_t Pixels = 0;
    std::uint64_t Working = 0;
};
DecodeMemory EstimateDecodeMemory(const std::string& path);

// The image's size as LoadImageByExtension would decode it, for indexing.
// Still reads and checks all the compressed data, so a damaged file is
// rejected just as a full decode rejects it; it only skips the costly parts
// (JPEG: decodes at 1/8 scale; PNG: reads the rows into one reused buffer).
ImageSize ReadImageSizeByExtension(const std::string& path);

}  // namespace quorvale
