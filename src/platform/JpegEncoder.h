#pragma once
// JPEG previews: baseline JFIF 1.01 (density 1:1, no unit), YCbCr from the
// bitmap's red, green and blue, 4:2:0 sampling, the standard quantisation
// tables at quality 80, the standard Huffman tables, floating-point DCT, no
// restart markers. Alpha is ignored.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/FileWriter.h"

namespace quorvale {

// The encoded file. Errors of the codec (an empty bitmap, a side longer than
// JPEG allows, exhausted memory) throw std::runtime_error with libjpeg's
// message.
std::string EncodeJpeg(const TBitmap32& bitmap);

// A picture encoded row by row as it is made, from the top, in the memory of
// 16 rows whatever its height. Colour rows are pixels as a bitmap holds them
// (alpha ignored); gray rows are samples, encoded as a bitmap with those
// samples as red, green and blue. Either way the file is the one EncodeJpeg
// writes for that bitmap, byte for byte. Errors of the codec throw
// std::runtime_error with libjpeg's message, from the constructor (an empty
// picture, a side longer than JPEG allows) or from any later call; after
// one, every call throws it again.
class JpegRowEncoder {
public:
    enum class Input { Gray, Colour };
    JpegRowEncoder(int width, int height, Input input);
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    // The next row: `width` pixels or samples, read during the call only.
    void WriteRow(const TColor32* pixels);
    void WriteRow(const std::uint8_t* samples);
    // The file, once all rows are written.
    std::string Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The rows of a gray picture, handed to EncodeGrayJpeg from the top in
// groups of at most 16.
class GrayRows {
public:
    virtual ~GrayRows() = default;
    // Points rows[0] ... rows[count - 1] at the next `count` rows. Each row
    // has room for GrayJpegRowBytes(width) samples: the encoder fills those
    // past the width itself. A row needs to stay put only until the next
    // call. Whatever this throws leaves EncodeGrayJpeg unchanged.
    virtual void Next(std::uint8_t** rows, int count) = 0;
};

// The row length the encoder works in: whole 8 x 8 blocks.
constexpr int GrayJpegRowBytes(int width) {
    return (width + 7) / 8 * 8;
}

// The same file EncodeJpeg writes for a bitmap with these samples as red,
// green and blue, byte for byte, made without the colour conversion: a gray
// pixel's luminance is its value and its chrominance is neutral.
std::string EncodeGrayJpeg(int width, int height, GrayRows& rows);

// Encodes in memory first, then writes through AtomicFile: a failure leaves
// neither a partial preview nor a damaged earlier file of that name.
void WriteJpegFile(const TBitmap32& bitmap, const std::string& path, FileOps& ops = SystemFileOps());

}  // namespace quorvale
