#pragma once
// Shared by the JPEG and PNG decoders: opening the input file with a message
// that names the path and the reason, and the pixel-count cap.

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
// "Cannot open file "<path>". <reason>".
FilePtr OpenForReading(const std::string& path);

// Throws "Image too large: <w>x<h> pixels" when a header asks for more pixels
// than kMaxImagePixels (or for a non-positive size).
void CheckImageSize(std::uint64_t width, std::uint64_t height);

// Gives `target` the size width x height, keeping its storage when it already
// has that size. An allocation failure becomes
// "Not enough memory to decode "<path>" (<w>x<h>)".
void PrepareTarget(TBitmap32& target, int width, int height, const std::string& path);

}  // namespace quorvale::decoder_detail
