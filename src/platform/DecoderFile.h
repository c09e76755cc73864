#pragma once
// Shared by the JPEG and PNG decoders: opening the input file with a message
// that names the path and the reason, the limits every image must keep, and
// the wording of their errors.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"

namespace quorvale::decoder_detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading. A folder is refused here: reading one would only
// fail later with a less helpful message. Throws
// "<path>: cannot open: <reason>".
FilePtr OpenForReading(const std::string& path);

// The size of an open file in bytes.
std::uint64_t FileSizeOf(std::FILE* file);

// What is wrong with a file's contents, as the user is told.
enum class DecodeProblem {
    Empty,             // "the file is empty"
    CutShort,          // "the file is cut short"
    NotJpeg,           // "the file is not a JPEG image"
    NotPng,            // "the file is not a PNG image"
    Damaged,           // "the image data is damaged"
    TooLarge,          // "the image is too large"
    TooSmallForImage,  // "the file is too small for the image it declares"
    Unsupported,       // "the image uses a feature that is not supported"
    ReadFailed,        // "the file cannot be read"
};

// Throws std::runtime_error "<path>: <problem in words> (<detail>)",
// the detail being the codec's own message or the numbers at fault.
[[noreturn]] void ThrowDecodeError(const std::string& path, DecodeProblem problem, const std::string& detail);

// Refuses, before anything is allocated, a header that asks for no pixels,
// for more than kMaxImagePixels, or for more pixels than a file of
// `fileSize` bytes can plausibly describe (kMaxPixelsPerFileByte).
void CheckImageSize(std::uint64_t width, std::uint64_t height, std::uint64_t fileSize, const std::string& path);

// Gives `target` the size width x height, keeping its storage when it already
// has that size. An allocation failure becomes a TooLarge decode error.
void PrepareTarget(TBitmap32& target, int width, int height, const std::string& path);

}  // namespace quorvale::decoder_detail
