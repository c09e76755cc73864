#include "platform/PngEncoder.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <png.h>

#include "platform/PngError.h"

namespace quorvale {
namespace {

// The write struct, its info and the encoded bytes (malloc'ed, so that the
// write callback can grow them without throwing); the destructor frees all
// of it on every path.
struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    PngErrorText error;

    ~PngWriteState() {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::free(data);
    }
};

extern "C" void AppendToMemory(png_structp png, png_bytep bytes, std::size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (length > state->capacity - state->size) {
        std::size_t grown = state->capacity * 2;
        if (grown < state->size + length) grown = state->size + length;
        auto* bigger = static_cast<unsigned char*>(std::realloc(state->data, grown));
        if (bigger == nullptr) png_error(png, "Out of memory");
        state->data = bigger;
        state->capacity = grown;
    }
    std::memcpy(state->data + state->size, bytes, length);
    state->size += length;
}

extern "C" void FlushNothing(png_structp) {}

// Sets libpng's jump point and returns false when it reported an error (the
// text is then in state.error). No object with a destructor lives in this
// frame, so the longjmp skips nothing.
bool GuardedWrite(PngWriteState& state, const PngPixels& pixels, std::size_t rowBytes) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_set_write_fn(state.png, &state, AppendToMemory, FlushNothing);
    // Speed over size: zlib's default level takes ten times as long for a
    // file about a fifth smaller, and file managers store thumbnails in their
    // own cache anyway. The Sub filter alone does as well as trying every
    // filter on each row, for less work.
    png_set_compression_level(state.png, 1);
    png_set_filter(state.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(state.png, state.info, png_uint_32(pixels.Width), png_uint_32(pixels.Height), 8,
                 pixels.Color == PngColor::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    for (int y = 0; y < pixels.Height; ++y) png_write_row(state.png, pixels.Samples.data() + std::size_t(y) * rowBytes);
    png_write_end(state.png, nullptr);
    return true;
}

void Encode(const PngPixels& pixels, PngWriteState& state) {
    const std::size_t channels = pixels.Color == PngColor::Rgb ? 3 : 1;
    if (pixels.Width < 0 || pixels.Height < 0 ||
        pixels.Samples.size() != std::size_t(pixels.Width) * std::size_t(pixels.Height) * channels)
        throw std::invalid_argument("PNG samples do not match a " + std::to_string(pixels.Width) + " x " +
                                    std::to_string(pixels.Height) + " image");
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.error, StorePngErrorAndJump, IgnorePngWarning);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info) throw std::runtime_error("Not enough memory to write PNG");
    if (!GuardedWrite(state, pixels, std::size_t(pixels.Width) * channels))
        throw std::runtime_error(state.error.message[0] ? state.error.message : "PNG encoding failed");
}

}  // namespace

std::string EncodePng(const PngPixels& pixels) {
    PngWriteState state;
    Encode(pixels, state);
    return std::string(reinterpret_cast<const char*>(state.data), state.size);
}

}  // namespace quorvale
