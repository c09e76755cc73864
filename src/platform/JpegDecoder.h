#pragma once
// JPEG decoding through libjpeg-turbo (private to the platform layer; the
// rest of the program goes through ImageDecoder.h).

#include <cstdio>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/ImageDecoder.h"

namespace quorvale::decoder_detail {

// `file` is positioned at the start of the data; `path` names the file in
// messages. The decode reuses `target`'s storage when its size matches. Both
// apply the same limits and throw std::runtime_error naming the file and the
// problem, with libjpeg's message (see ImageDecoder.h).
void DecodeJpeg(std::FILE* file, const std::string& path, TBitmap32& target);
ImageSize ReadJpegSizeChecked(std::FILE* file, const std::string& path);
// From the header alone; nothing for a header the decode would refuse.
DecodeMemory JpegDecodeMemory(std::FILE* file, const std::string& path);

}  // namespace quorvale::decoder_detail
