/*
 * Writes JPEG and PNG files to disk from bitmaps in memory, from a generated pattern or from raw
 * PNG rows. The overloads that take only a size draw the pattern first and hand it to the bitmap
 * overloads, and the folder writer goes through these. Where libjpeg or the low-level libpng calls
 * report errors by longjmp, the calls sit in a guarded function that returns false, while its
 * caller owns the file, the buffers and the library structs, releases them and only then throws.
 */
#pragma once
// Small image files for the tests and benchmarks, written with libjpeg and
// libpng directly so each can make exactly the file it needs (a chosen size,
// a PNG colour type, a damaged copy).

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/Bitmap32.h"
#include "platform/JpegError.h"

namespace quorvale::fixtures {

// A deterministic colourful picture: smooth ramps plus a little texture, so
// the compressed data is neither trivial nor noise.
inline TBitmap32 PatternBitmap(int width, int height) {
    TBitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The mask keeps the texture in 0..31, so blue stays within 96..127. At x = 3, y = 2:
            // 21 ^ 26 = 15, giving blue 111.
            const auto texture = std::uint8_t(((x * 7) ^ (y * 13)) & 31);
            // Dividing by width - 1 makes the last column reach exactly 255: for width 5, x = 2
            // gives 510 / 4 = 127 and x = 4 gives 255. A width or height of 1 divides by 1 instead
            // of 0.
            bitmap.ScanLine(y)[x] =
                Color32(std::uint8_t((x * 255) / (width > 1 ? width - 1 : 1)),
                        std::uint8_t((y * 255) / (height > 1 ? height - 1 : 1)), std::uint8_t(96 + texture));
        }
    return bitmap;
}

inline TBitmap32 SolidBitmap(int width, int height, TColor32 color) {
    TBitmap32 bitmap(width, height);
    bitmap.Clear(color);
    return bitmap;
}

struct JpegOptions {
    int quality = 90;
    bool progressive = false;
    bool gray = false;
};

namespace detail {
// A libjpeg error jumps back to the setjmp below and returns false. No object with a destructor
// may be created here, since longjmp would skip it; that is why the row buffer comes from the
// caller.
inline bool GuardedCompress(JpegErrorManager& error, jpeg_compress_struct& cinfo, std::FILE* file,
                            const TBitmap32& bitmap, const JpegOptions& options, JSAMPROW row) {
    if (setjmp(error.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(bitmap.Width());
    cinfo.image_height = JDIMENSION(bitmap.Height());
    cinfo.input_components = options.gray ? 1 : 3;
    cinfo.in_color_space = options.gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const TColor32* src = bitmap.ScanLine(int(cinfo.next_scanline));
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (options.gray) {
                // Gray takes the green channel as it is, with no weighting of red and blue, so the
                // pattern becomes a plain top-to-bottom ramp.
                row[x] = GreenComponent(src[x]);
            } else {
                row[3 * x] = RedComponent(src[x]);
                row[3 * x + 1] = GreenComponent(src[x]);
                row[3 * x + 2] = BlueComponent(src[x]);
            }
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}
}  // namespace detail

inline void WriteJpeg(const std::string& path, const TBitmap32& bitmap, const JpegOptions& options = {}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    // Three samples a pixel suit RGB; gray uses the first third.
    std::vector<JSAMPLE> row(std::size_t(bitmap.Width()) * 3);
    JpegErrorManager error;
    // Zeroed so that the destroy call below is valid even when creation itself fails. The error
    // manager must be attached before creation, which may already report through it.
    jpeg_compress_struct cinfo{};
    cinfo.err = InitJpegErrorManager(error);
    const bool ok = detail::GuardedCompress(error, cinfo, file, bitmap, options, row.data());
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    if (!ok) throw std::runtime_error(std::string("test JPEG writer: ") + error.message);
}

inline void WriteJpeg(const std::string& path, int width, int height, const JpegOptions& options = {}) {
    WriteJpeg(path, PatternBitmap(width, height), options);
}

// 8-bit RGBA PNG of the bitmap (its alpha written as is).
inline void WritePng(const std::string& path, const TBitmap32& bitmap) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.Width());
    image.height = png_uint_32(bitmap.Height());
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
    // A row stride of 0 tells libpng that the rows are packed without padding, top row first.
    if (!png_image_write_to_file(&image, path.c_str(), 0, bitmap.Bits(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("test PNG writer: " + message);
    }
}

inline void WritePng(const std::string& path, int width, int height) {
    WritePng(path, PatternBitmap(width, height));
}

// A PNG of any colour type and depth, rows given as raw PNG row bytes.
struct RawPng {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // tRNS for palette images
    // One entry per image row, `height` in all, each holding (width * bits per pixel + 7) / 8
    // bytes: 10 pixels at 1 bit take 2 bytes. Interlaced files take the same full rows.
    std::vector<std::vector<png_byte>> rows;
};

namespace detail {
inline bool GuardedWriteRaw(png_structp png, png_infop info, std::FILE* file, const RawPng& raw, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(raw.width), png_uint_32(raw.height), raw.bitDepth, raw.colorType,
                 raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!raw.palette.empty()) png_set_PLTE(png, info, raw.palette.data(), int(raw.palette.size()));
    if (!raw.transparency.empty())
        png_set_tRNS(png, info, raw.transparency.data(), int(raw.transparency.size()), nullptr);
    png_write_info(png, info);
    // Reads `height` row pointers and makes all the Adam7 passes itself when interlacing is set.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}
// Keeps libpng from printing its warnings to stderr, as its default handler does.
extern "C" inline void FixtureWarning(png_structp, png_const_charp) {}
}  // namespace detail

inline void WriteRawPng(const std::string& path, const RawPng& raw) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::FixtureWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // libpng's signature wants non-const pointers; they point into `raw`, with no copy made.
    for (const auto& r : raw.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    const bool ok = detail::GuardedWriteRaw(png, info, file, raw, rows.data());
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    if (!ok) throw std::runtime_error("test PNG writer failed for " + path);
}

struct ImageFile {
    std::string name;
    int width = 0;
    int height = 0;
};

// Writes each file into `folder`, made if missing: a PNG for a name ending in
// ".png", else a JPEG.
inline void WriteImages(const std::string& folder, const std::vector<ImageFile>& files) {
    std::filesystem::create_directories(folder);
    for (const ImageFile& f : files) {
        const std::string path = folder + "/" + f.name;
        // The match is case-sensitive: "a.PNG" becomes a JPEG.
        if (f.name.ends_with(".png"))
            WritePng(path, f.width, f.height);
        else
            WriteJpeg(path, f.width, f.height);
    }
}

}  // namespace quorvale::fixtures
