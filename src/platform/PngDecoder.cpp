#include "platform/PngDecoder.h"

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>

#include "platform/DecoderFile.h"
#include "platform/PngError.h"

namespace quorvale::decoder_detail {
namespace {

// The read struct and its info; the destructor frees both on every path.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t fileSize = 0;
    PngErrorText error;
    // Set when the error is ours rather than libpng's (the file ran out).
    std::optional<DecodeProblem> problem;

    ~PngReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng's own reader says only "Read Error"; a short file is the usual cause
// and deserves its own words.
extern "C" void ReadFromFile(png_structp png, png_bytep data, std::size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, state->file) == length) return;
    if (std::feof(state->file)) {
        state->problem = state->fileSize == 0 ? DecodeProblem::Empty : DecodeProblem::CutShort;
        png_error(png, "Premature end of PNG file");
    }
    state->problem = DecodeProblem::ReadFailed;
    png_error(png, "Read error");
}

// libpng reports by text alone.
DecodeProblem ProblemOfMessage(std::string_view text) {
    if (text.starts_with("Not a PNG file")) return DecodeProblem::NotPng;
    if (text.find("chunk data is too large") != std::string_view::npos) return DecodeProblem::Damaged;
    for (std::string_view sign : {"too large", "exceeds user limit", "memory", "Memory"})
        if (text.find(sign) != std::string_view::npos) return DecodeProblem::TooLarge;
    return DecodeProblem::Damaged;
}

[[noreturn]] void ThrowPngError(const PngReadState& state, const std::string& path) {
    const std::string_view text = state.error.message[0] ? state.error.message : "PNG decoding failed";
    ThrowDecodeError(path, state.problem.value_or(ProblemOfMessage(text)), std::string(text));
}

void CreateReadState(PngReadState& state, std::FILE* file, const std::string& path) {
    state.file = file;
    state.fileSize = FileSizeOf(file);
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, StorePngErrorAndJump, IgnorePngWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info) ThrowDecodeError(path, DecodeProblem::TooLarge, "Not enough memory to read PNG");
}

// Chunks larger than this are refused, whatever the build's default. No chunk
// that is read (palette, transparency) comes near it, and the image data is
// limited by the image's own size.
constexpr png_alloc_size_t kMaxChunkBytes = 8'000'000;

// The Guarded* functions set libpng's jump point and return false when it
// reported an error (the text is then in state.error). No object with a
// destructor lives in their frames, so the longjmp skips nothing.

// Reads the chunks up to the image data.
bool GuardedReadInfo(PngReadState& state) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_structp png = state.png;
    // libpng's limits (a chunk longer than the cap, image data longer than the
    // image) are benign errors, which would only be warnings when reading:
    // they stay errors, so a chunk claiming gigabytes ends the read at once.
    png_set_benign_errors(png, 0);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Text, colour profiles and the like change no pixel here (no gamma
    // correction is done): they are skipped unread, so none can cost memory
    // and a flawed one cannot refuse a good image.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, &state, ReadFromFile);
    png_read_info(png, state.info);
    return true;
}

// Sets up the rows, which allocates libpng's row buffers. With `toBitmap`,
// every colour type and depth is expanded to 8-bit 0xAARRGGBB: palette and
// gray to RGB, transparency to alpha, 16 to 8 bits; sample values are taken
// as stored (no gamma correction), and missing alpha is opaque. Without it,
// rows stay raw: only their size matters.
bool GuardedSetUpRows(PngReadState& state, bool toBitmap) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_structp png = state.png;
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

// Reads the header and, once the image passes the limits, sets up its rows
// (for a bitmap or for a plain check). Returns the image's size.
ImageSize ReadCheckedHeader(PngReadState& state, std::FILE* file, const std::string& path, bool toBitmap) {
    CreateReadState(state, file, path);
    if (!GuardedReadInfo(state)) ThrowPngError(state, path);
    const png_uint_32 width = png_get_image_width(state.png, state.info);
    const png_uint_32 height = png_get_image_height(state.png, state.info);
    CheckImageSize(width, height, state.fileSize, path);
    if (!GuardedSetUpRows(state, toBitmap)) ThrowPngError(state, path);
    return ImageSize{int(width), int(height)};
}

}  // namespace

void DecodePng(std::FILE* file, const std::string& path, TBitmap32& target) {
    PngReadState state;
    const ImageSize size = ReadCheckedHeader(state, file, path, true);
    const std::size_t width = std::size_t(size.Width);
    if (png_get_rowbytes(state.png, state.info) != width * 4)
        ThrowDecodeError(path, DecodeProblem::Unsupported, "PNG pixel layout not supported");
    PrepareTarget(target, size.Width, size.Height, path);
    // Every pass of an interlaced image writes its own pixels of the rows;
    // together they cover each pixel once, so reused storage is overwritten.
    if (!GuardedReadRows(state, reinterpret_cast<png_bytep>(target.Bits()), width * 4)) ThrowPngError(state, path);
}

ImageSize ReadPngSizeChecked(std::FILE* file, const std::string& path) {
    PngReadState state;
    const ImageSize size = ReadCheckedHeader(state, file, path, false);
    std::vector<png_byte> row(png_get_rowbytes(state.png, state.info));
    if (!GuardedReadRows(state, row.data(), 0)) ThrowPngError(state, path);
    return size;
}

}  // namespace quorvale::decoder_detail
