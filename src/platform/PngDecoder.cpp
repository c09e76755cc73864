#include "platform/PngDecoder.h"

#include <bit>
#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <png.h>

#include "platform/DecoderFile.h"

namespace quorvale::decoder_detail {
namespace {

// The read struct and its info; the destructor frees both on every path.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};

    ~PngReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

extern "C" void StoreErrorAndJump(png_structp png, png_const_charp text) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::strncpy(state->message, text ? text : "", sizeof state->message - 1);
    png_longjmp(png, 1);
}

extern "C" void IgnoreWarning(png_structp, png_const_charp) {}

// libpng's own reader says only "Read Error"; a short file is the usual cause
// and deserves its own words.
extern "C" void ReadFromFile(png_structp png, png_bytep data, std::size_t length) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, file) != length)
        png_error(png, std::feof(file) ? "Premature end of PNG file" : "Read error");
}

[[noreturn]] void ThrowPngError(const PngReadState& state) {
    throw std::runtime_error(state.message[0] ? state.message : "PNG decoding failed");
}

void CreateReadState(PngReadState& state) {
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, StoreErrorAndJump, IgnoreWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info) throw std::runtime_error("Not enough memory to read PNG");
}

// The Guarded* functions set libpng's jump point and return false when it
// reported an error (the text is then in state.message). No object with a
// destructor lives in their frames, so the longjmp skips nothing.

// Reads the header. With `toBitmap`, every colour type and depth is expanded
// to 8-bit 0xAARRGGBB: palette and gray to RGB, transparency to alpha, 16 to 8
// bits; sample values are taken as stored (no gamma correction), and missing
// alpha is opaque. Without it, rows stay raw: only their size matters.
bool GuardedReadInfo(PngReadState& state, std::FILE* file, bool toBitmap) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_structp png = state.png;
    png_set_benign_errors(png, 1);
    png_set_read_fn(png, file, ReadFromFile);
    png_read_info(png, state.info);
    if (toBitmap) {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        if constexpr (std::endian::native == std::endian::little) {
            png_set_bgr(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        } else {
            png_set_swap_alpha(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
        }
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, state.info);
    return true;
}

// Reads every row of every pass, then the chunks after the image data, so
// damage anywhere in the file is found. Row y goes to base + y * stride; a
// stride of 0 reuses one row buffer.
bool GuardedReadRows(PngReadState& state, png_bytep base, std::size_t stride) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    const int passes = png_set_interlace_handling(state.png);
    const png_uint_32 height = png_get_image_height(state.png, state.info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(state.png, base + std::size_t(y) * stride, nullptr);
    png_read_end(state.png, nullptr);
    return true;
}

// Reads the header (set up for a bitmap or for a plain check) and returns the
// image's size once it passes the size cap.
ImageSize ReadCheckedHeader(PngReadState& state, std::FILE* file, bool toBitmap) {
    CreateReadState(state);
    if (!GuardedReadInfo(state, file, toBitmap)) ThrowPngError(state);
    const png_uint_32 width = png_get_image_width(state.png, state.info);
    const png_uint_32 height = png_get_image_height(state.png, state.info);
    CheckImageSize(width, height);
    return ImageSize{int(width), int(height)};
}

}  // namespace

void DecodePng(std::FILE* file, const std::string& path, TBitmap32& target) {
    PngReadState state;
    const ImageSize size = ReadCheckedHeader(state, file, true);
    const std::size_t width = std::size_t(size.Width);
    if (png_get_rowbytes(state.png, state.info) != width * 4)
        throw std::runtime_error("PNG pixel layout not supported");
    PrepareTarget(target, size.Width, size.Height, path);
    // Every pass of an interlaced image writes its own pixels of the rows;
    // together they cover each pixel once, so reused storage is overwritten.
    if (!GuardedReadRows(state, reinterpret_cast<png_bytep>(target.Bits()), width * 4)) ThrowPngError(state);
}

ImageSize ReadPngSizeChecked(std::FILE* file, const std::string&) {
    PngReadState state;
    const ImageSize size = ReadCheckedHeader(state, file, false);
    std::vector<png_byte> row(png_get_rowbytes(state.png, state.info));
    if (!GuardedReadRows(state, row.data(), 0)) ThrowPngError(state);
    return size;
}

}  // namespace quorvale::decoder_detail
