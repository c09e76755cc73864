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

TGifFrame MakeGifFrame(const TBitmap32& bitmap) {
    if (bitmap.Width() > GifAnimation::kMaxDimension || bitmap.Height() > GifAnimation::kMaxDimension)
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
    return frame;
}

void GifAnimation::AddFrame(TGifFrame frame) {
    screenWidth_ = std::max(screenWidth_, frame.Width);
    screenHeight_ = std::max(screenHeight_, frame.Height);
    frames_.push_back(std::move(frame));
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
using GiflibEncoder = std::unique_ptr<GifFileType, GifCloser>;

struct ColorMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void ThrowGifError(const OutputBuffer& out, int error) {
    if (out.Failure) std::rethrow_exception(out.Failure);
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("GIF encoding failed: ") + (text ? text : "unknown error"));
}

// The published layout: a 6-byte header and a 7-byte logical screen
// descriptor open the file, a 0x3B byte ends it.
constexpr std::size_t kHeaderAndScreenSize = 13;
constexpr char kScreenPacked = 0x77;  // no global table, colour resolution 7, size field 7
constexpr char kTrailer = 0x3B;

void PutWord(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Disposal methods of the graphic control block.
constexpr int kLeaveInPlace = 1;
constexpr int kRestoreBackground = 2;

void PutGraphicControl(std::string& out, int disposal, int delayCentiseconds) {
    out += "\x21\xF9\x04";
    out += char(disposal << 2);  // no user input, no transparent colour
    PutWord(out, delayCentiseconds);
    out += '\0';  // transparent colour index, unused
    out += '\0';  // block terminator
}

}  // namespace

int DelayToCentiseconds(long long milliseconds) {
    long long centis = milliseconds / 10;
    const long long rest = milliseconds % 10;
    if (rest > 5 || (rest == 5 && centis % 2 == 1)) ++centis;
    return int(std::clamp(centis, 1LL, 65535LL));
}

std::string EncodeFrameBlock(const TGifFrame& frame) {
    // giflib compresses a one-frame file in memory; the frame's block is that
    // file less its header, screen descriptor and trailer.
    OutputBuffer out;
    int error = 0;
    GiflibEncoder gif(EGifOpen(&out, WriteToBuffer, &error));
    if (!gif) ThrowGifError(out, error);
    if (EGifPutScreenDesc(gif.get(), frame.Width, frame.Height, 8, 0, nullptr) == GIF_ERROR)
        ThrowGifError(out, gif->Error);

    GifColorType colors[256];
    for (std::size_t i = 0; i < 256; ++i)
        colors[i] = {frame.ColorTable[i].R, frame.ColorTable[i].G, frame.ColorTable[i].B};
    const std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(256, colors));
    if (!map) throw std::bad_alloc();
    if (EGifPutImageDesc(gif.get(), 0, 0, frame.Width, frame.Height, false, map.get()) == GIF_ERROR)
        ThrowGifError(out, gif->Error);
    std::vector<GifPixelType> row(std::size_t(frame.Width));  // giflib may touch the line it is given
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* src = frame.Pixels.data() + std::size_t(y) * std::size_t(frame.Width);
        std::copy(src, src + frame.Width, row.begin());
        if (EGifPutLine(gif.get(), row.data(), frame.Width) == GIF_ERROR) ThrowGifError(out, gif->Error);
    }
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) ThrowGifError(out, error);
    if (out.Failure) std::rethrow_exception(out.Failure);
    if (out.Bytes.size() < kHeaderAndScreenSize + 1) throw std::runtime_error("GIF encoding failed: short output");
    return out.Bytes.substr(kHeaderAndScreenSize, out.Bytes.size() - kHeaderAndScreenSize - 1);
}

void CompressFrame(TGifFrame& frame) {
    if (frame.Block.empty() && frame.Width > 0 && frame.Height > 0) frame.Block = EncodeFrameBlock(frame);
}

GifWriter::GifWriter(GifSink& sink, const GifOptions& options) : sink_(sink), options_(options) {
    std::string out = options.Gif89() ? "GIF89a" : "GIF87a";
    PutWord(out, 0);  // the screen's size, filled in at the end
    PutWord(out, 0);
    out += kScreenPacked;
    out += '\0';                                                                      // background colour index
    out += '\0';                                                                      // pixel aspect ratio: not given
    if (options.Loop) out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop count 0: forever
    sink_.Append(out);
    size_ = out.size();
}

void GifWriter::AddFrame(const TGifFrame& frame) {
    screenWidth_ = std::max(screenWidth_, frame.Width);
    screenHeight_ = std::max(screenHeight_, frame.Height);
    if (frame.Width == 0 || frame.Height == 0) return;
    std::string control;
    // How the frame is disposed of depends on the next frame and the final
    // screen: left in place until Finish() knows.
    if (options_.Gif89()) PutGraphicControl(control, kLeaveInPlace, options_.DelayCentiseconds.value_or(0));
    const std::string encoded = frame.Block.empty() ? EncodeFrameBlock(frame) : std::string();
    const std::string& block = frame.Block.empty() ? encoded : frame.Block;
    sink_.Append(control);
    sink_.Append(block);
    placed_.push_back({frame.Width, frame.Height, size_});
    size_ += control.size() + block.size();
}

void GifWriter::Finish() {
    if (placed_.empty()) throw std::runtime_error("Cannot save empty GIF");
    std::string screen;
    PutWord(screen, screenWidth_);
    PutWord(screen, screenHeight_);
    sink_.Overwrite(6, screen);
    if (options_.Gif89()) {
        for (std::size_t k = 0; k < placed_.size(); ++k) {
            // A frame smaller than the screen, or one that the next frame
            // (the first after the last) does not cover, is cleared away so
            // nothing of it shows around a smaller frame.
            const Placed& frame = placed_[k];
            const Placed& next = placed_[(k + 1) % placed_.size()];
            const bool smaller = frame.Width < screenWidth_ || frame.Height < screenHeight_;
            const bool uncovered = next.Width < frame.Width || next.Height < frame.Height;
            if (smaller || uncovered)
                sink_.Overwrite(frame.ControlOffset + 3, std::string(1, char(kRestoreBackground << 2)));
        }
    }
    sink_.Append(std::string(1, kTrailer));
    size_ += 1;
}

namespace {

class StringSink final : public GifSink {
public:
    std::string Bytes;
    void Append(std::string_view bytes) override { Bytes.append(bytes); }
    void Overwrite(std::uint64_t offset, std::string_view bytes) override {
        std::copy(bytes.begin(), bytes.end(), Bytes.begin() + std::ptrdiff_t(offset));
    }
};

}  // namespace

std::string GifAnimation::Encode(const GifOptions& options, Workers& workers) {
    std::vector<TGifFrame*> uncompressed;
    bool anyVisible = false;
    for (TGifFrame& frame : frames_) {
        if (frame.Width == 0 || frame.Height == 0) continue;
        anyVisible = true;
        if (frame.Block.empty()) uncompressed.push_back(&frame);
    }
    if (!anyVisible) throw std::runtime_error("Cannot save empty GIF");
    // Each frame's LZW stream stands alone, so frames compress side by side.
    workers.ForEach(uncompressed.size(), [&uncompressed](std::size_t i) { CompressFrame(*uncompressed[i]); });

    StringSink sink;
    GifWriter writer(sink, options);
    for (const TGifFrame& frame : frames_) writer.AddFrame(frame);
    writer.Finish();
    return std::move(sink.Bytes);
}

void GifAnimation::SaveToFile(const std::string& path, FileOps& ops, const GifOptions& options, Workers& workers) {
    WriteFileAtomically(path, Encode(options, workers), ops);
}

}  // namespace quorvale
