#pragma once
// PNG decoding through libpng (private to the platform layer; the rest of the
// program goes through ImageDecoder.h).

#include <cstdio>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/ImageDecoder.h"

namespace quorvale::decoder_detail {

// `file` is positioned at the start of the data; `path` only names the file
// in messages. The decode reuses `target`'s storage when its size matches. Both throw std::runtime_error with libpng's
// message.
void DecodePng(std::FILE* file, const std::string& path, TBitmap32& target);
ImageSize ReadPngSizeChecked(std::FILE* file, const std::string& path);

}  // namespace quorvale::decoder_detail
