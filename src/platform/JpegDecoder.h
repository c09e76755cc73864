#pragma once
// JPEG decoding through libjpeg-turbo (private to the platform layer; the
// rest of the program goes through ImageDecoder.h).

#include <cstdio>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/ImageDecoder.h"

namespace quorvale::decoder_detail {

// `file` is positioned at the start of the data; `path` only names the file
// in messages. Both throw std::runtime_error with libjpeg's message.
TBitmap32 DecodeJpeg(std::FILE* file, const std::string& path);
ImageSize ReadJpegSizeChecked(std::FILE* file, const std::string& path);

}  // namespace quorvale::decoder_detail
