#pragma once
// JPEG previews: baseline JFIF 1.01 (density 1:1, no unit), YCbCr from the
// bitmap's red, green and blue, 4:2:0 sampling, the standard quantisation
// tables at quality 80, the standard Huffman tables, floating-point DCT, no
// restart markers. Alpha is ignored.

#include <string>

#include "platform/Bitmap32.h"
#include "platform/FileWriter.h"

namespace quorvale {

// The encoded file. Errors of the codec (an empty bitmap, a side longer than
// JPEG allows, exhausted memory) throw std::runtime_error with libjpeg's
// message.
std::string EncodeJpeg(const TBitmap32& bitmap);

// Encodes in memory first, then writes through AtomicFile: a failure leaves
// neither a partial preview nor a damaged earlier file of that name.
void WriteJpegFile(const TBitmap32& bitmap, const std::string& path, FileOps& ops = SystemFileOps());

}  // namespace quorvale
