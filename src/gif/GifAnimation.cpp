#include "gif/GifAnimation.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include <gif_lib.h>

#include "gif/Dither.h"
#include "gif/OctreeQuantizer.h"
#include "platform/FileWriter.h"

namespace quorvale {

void GifAnimation::Add(const TBitmap32& bitmap) {
    if (bitmap.Width() > kMaxDimension || bitmap.Height() > kMaxDimension)
        throw std::runtime_error("Invalid image size");
    TGifFrame frame;
    frame.Width = bitmap.Width();
    frame.Height = bitmap.Height();
    if (!bitmap.Empty()) {
        const TPalette palette = BuildOctreePalette(bitmap);
        frame.Pixels = DitherFloydSteinberg(bitmap, palette);
        frame.ColorTable = MakeColorTable(palette);
        frame.PaletteSize = int(palette.size());
    }
    frames_.push_back(std::move(frame));
    screenWidth_ = std::max(screenWidth_, bitmap.Width());
    screenHeight_ = std::max(screenHeight_, bitmap.Height());
}

namespace {

// giflib calls back into C++ to store what it writes. Nothing may unwind
// through the C library, so a failure is kept and reported as a short write.
struct OutputBuffer {
    std::string Bytes;
    std::exception_ptr Failure;
};

int WriteToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<OutputBuffer*>(gif->UserData);
    try {
        out->Bytes.append(reinterpret_cast<const char*>(data), std::size_t(length));
        return length;
    } catch (...) {
        out->Failure = std::current_exception();
        return 0;
    }
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifWriter = std::unique_ptr<GifFileType, GifCloser>;

struct ColorMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void ThrowGifError(const OutputBuffer& out, int error) {
    if (out.Failure) std::rethrow_exception(out.Failure);
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("GIF encoding failed: ") + (text ? text : "unknown error"));
}

// Byte offsets in the file, from the published layout.
constexpr std::size_t kScreenPackedOffset = 10;
constexpr std::uint8_t kScreenPacked = 0x77;  // no global table, colour resolution 7, size field 7

}  // namespace

std::string GifAnimation::Encode() const {
    const bool anyVisible =
        std::any_of(frames_.begin(), frames_.end(), [](const TGifFrame& f) { return f.Width > 0 && f.Height > 0; });
    if (!anyVisible) throw std::runtime_error("Cannot save empty GIF");

    OutputBuffer out;
    int error = 0;
    GifWriter gif(EGifOpen(&out, WriteToBuffer, &error));
    if (!gif) ThrowGifError(out, error);
    EGifSetGifVersion(gif.get(), false);  // 87a: no extension block is written
    gif->AspectByte = 0;
    if (EGifPutScreenDesc(gif.get(), screenWidth_, screenHeight_, 8, 0, nullptr) == GIF_ERROR)
        ThrowGifError(out, gif->Error);

    std::vector<GifPixelType> row;  // giflib may touch the line it is given
    for (const TGifFrame& frame : frames_) {
        if (frame.Width == 0 || frame.Height == 0) continue;
        GifColorType colors[256];
        for (std::size_t i = 0; i < 256; ++i)
            colors[i] = {frame.ColorTable[i].R, frame.ColorTable[i].G, frame.ColorTable[i].B};
        std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(256, colors));
        if (!map) throw std::bad_alloc();
        if (EGifPutImageDesc(gif.get(), 0, 0, frame.Width, frame.Height, false, map.get()) == GIF_ERROR)
            ThrowGifError(out, gif->Error);
        row.resize(std::size_t(frame.Width));
        for (int y = 0; y < frame.Height; ++y) {
            const std::uint8_t* src = frame.Pixels.data() + std::size_t(y) * std::size_t(frame.Width);
            std::copy(src, src + frame.Width, row.begin());
            if (EGifPutLine(gif.get(), row.data(), frame.Width) == GIF_ERROR) ThrowGifError(out, gif->Error);
        }
    }

    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) ThrowGifError(out, error);  // writes the trailer
    if (out.Failure) std::rethrow_exception(out.Failure);

    // giflib writes the screen's packed byte from the colour resolution and
    // table; pin it to the layout in case a version words it differently.
    if (out.Bytes.size() > kScreenPackedOffset) out.Bytes[kScreenPackedOffset] = char(kScreenPacked);
    return std::move(out.Bytes);
}

void GifAnimation::SaveToFile(const std::string& path, FileOps& ops) const {
    WriteFileAtomically(path, Encode(), ops);
}

}  // namespace quorvale
