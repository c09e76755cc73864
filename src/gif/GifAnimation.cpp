#include "gif/GifAnimation.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include <gif_lib.h>

#include "gif/Dither.h"
#include "gif/OctreeQuantizer.h"
#include "gif/QualityPalette.h"
#include "platform/FileWriter.h"

namespace quorvale {

namespace {

TGifFrame EmptyFrameOfSize(const TBitmap32& bitmap) {
    if (bitmap.Width() > GifAnimation::kMaxDimension || bitmap.Height() > GifAnimation::kMaxDimension)
        throw std::runtime_error("Invalid image size");
    TGifFrame frame;
    frame.Width = bitmap.Width();
    frame.Height = bitmap.Height();
    return frame;
}

// The palette and the indices, written to `indices` (which may be the
// bitmap's own storage).
void Quantize(const TBitmap32& bitmap, GifQuantizer quantizer, TGifFrame& frame, std::uint8_t* indices) {
    const bool quality = quantizer == GifQuantizer::Quality;
    const TPalette palette = quality ? BuildQualityPalette(bitmap) : BuildOctreePalette(bitmap);
    DitherFloydSteinbergInto(bitmap, palette, quality ? DitherStrength::Gentle : DitherStrength::Full, indices);
    frame.ColorTable = MakeColorTable(palette);
    frame.PaletteSize = int(palette.size());
}

}  // namespace

TGifFrame MakeGifFrame(const TBitmap32& bitmap, GifQuantizer quantizer) {
    TGifFrame frame = EmptyFrameOfSize(bitmap);
    if (!bitmap.Empty()) {
        frame.Pixels.resize(bitmap.PixelCount());
        Quantize(bitmap, quantizer, frame, frame.Pixels.data());
    }
    return frame;
}

void GifAnimation::AddFrame(TGifFrame frame) {
    screenWidth_ = std::max(screenWidth_, frame.Width);
    screenHeight_ = std::max(screenHeight_, frame.Height);
    frames_.push_back(std::move(frame));
}

namespace {

// The published layout: a 6-byte header and a 7-byte logical screen
// descriptor open the file, a 0x3B byte ends it.
constexpr std::size_t kHeaderAndScreenSize = 13;
constexpr char kScreenPacked = 0x77;  // no global table, colour resolution 7, size field 7
constexpr char kTrailer = 0x3B;

// The most a frame of `pixelCount` pixels compresses to: codes of at most
// 12 bits, one per pixel and a clear code per 4093 at most, in sub-blocks of
// 255 bytes with a length byte each, with its descriptor and local table.
std::uint64_t CompressedBound(std::uint64_t pixelCount) {
    const std::uint64_t codes = pixelCount + pixelCount / 4093 + 4;
    const std::uint64_t lzw = codes * 12 / 8 + 1;
    return lzw + lzw / 255 + 1 + 1024;
}

// What giflib writes of a one-frame file, less its header and screen
// descriptor, into one string reserved at the most it can be: never moved
// or copied, and only the pages written are ever touched, so the data takes
// its own size while it comes and is the block as it is (less the trailer).
class OutputBuffer {
public:
    explicit OutputBuffer(std::uint64_t pixelCount) { block_.reserve(std::size_t(CompressedBound(pixelCount))); }

    std::exception_ptr Failure;

    void Append(const char* data, std::size_t length) {
        const std::size_t skipped = std::min(length, skip_);
        skip_ -= skipped;
        block_.append(data + skipped, length - skipped);
    }
    std::string Join() {
        if (skip_ > 0 || block_.empty()) throw std::runtime_error("GIF encoding failed: short output");
        block_.pop_back();  // the trailer
        return std::move(block_);
    }

private:
    std::string block_;
    std::size_t skip_ = kHeaderAndScreenSize;
};

// giflib calls back into C++ to store what it writes. Nothing may unwind
// through the C library, so a failure is kept and reported as a short write.
int WriteToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<OutputBuffer*>(gif->UserData);
    try {
        out->Append(reinterpret_cast<const char*>(data), std::size_t(length));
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

namespace {

// giflib compresses a one-frame file in memory; the frame's block is that
// file less its header, screen descriptor and trailer.
void Compress(int width, int height, const TColorTable& table, const std::uint8_t* pixels, OutputBuffer& out) {
    int error = 0;
    GiflibEncoder gif(EGifOpen(&out, WriteToBuffer, &error));
    if (!gif) ThrowGifError(out, error);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) ThrowGifError(out, gif->Error);

    GifColorType colors[256];
    for (std::size_t i = 0; i < 256; ++i) colors[i] = {table[i].R, table[i].G, table[i].B};
    const std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(256, colors));
    if (!map) throw std::bad_alloc();
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, map.get()) == GIF_ERROR) ThrowGifError(out, gif->Error);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));  // giflib may touch the line it is given
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + std::size_t(y) * std::size_t(width);
        std::copy(src, src + width, row.begin());
        if (EGifPutLine(gif.get(), row.data(), width) == GIF_ERROR) ThrowGifError(out, gif->Error);
    }
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) ThrowGifError(out, error);
    if (out.Failure) std::rethrow_exception(out.Failure);
}

}  // namespace

std::string EncodeFrameBlock(const TGifFrame& frame) {
    OutputBuffer out(std::uint64_t(frame.Width) * std::uint64_t(frame.Height));
    Compress(frame.Width, frame.Height, frame.ColorTable, frame.Pixels.data(), out);
    return out.Join();
}

TGifFrame MakeCompressedGifFrame(TBitmap32& bitmap, GifQuantizer quantizer) {
    TGifFrame frame = EmptyFrameOfSize(bitmap);
    if (bitmap.Empty()) return frame;
    auto* indices = reinterpret_cast<std::uint8_t*>(bitmap.Bits());
    Quantize(bitmap, quantizer, frame, indices);
    OutputBuffer out(bitmap.PixelCount());
    Compress(frame.Width, frame.Height, frame.ColorTable, indices, out);
    frame.Block = out.Join();
    return frame;
}

std::uint64_t GifFrameMemory(std::uint64_t pixelCount, GifQuantizer quantizer) {
    // The palette: the octree's nodes (fewer than 2048 of 72 bytes), or the
    // quality palette's histogram and library.
    const std::uint64_t palette = quantizer == GifQuantizer::Quality ? kQualityPaletteMemory : 256 << 10;
    // The dithering: the finder's tables and lists (a list of at most 256
    // entries, 4 bytes each, for each of 4096 cells) and two error rows of
    // 12 bytes a pixel, a row at most 65535 pixels.
    const std::uint64_t rowPixels = std::min<std::uint64_t>(pixelCount, GifAnimation::kMaxDimension) + 2;
    const std::uint64_t dither = (std::uint64_t(4096) * 256 * 4 + (128 << 10)) + 2 * 12 * rowPixels;
    // The compression: the block, reserved at its bound, and giflib's own
    // tables.
    const std::uint64_t compressed = CompressedBound(pixelCount) + (64 << 10);
    return std::max({palette, dither, compressed});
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
