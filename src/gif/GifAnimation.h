#pragma once
// Animated GIFs, frame by frame: GifWriter writes each frame to its
// destination as it comes and keeps nothing of it but its size, so an export
// of any length takes the memory of a few frames; GifAnimation holds the
// frames in memory (indexed: one byte per pixel and a 256-entry colour
// table) and writes them through a GifWriter in one go. Both give the same
// bytes.
//
// The file: "GIF87a", a logical screen as wide as the widest and as high as
// the highest frame with no global colour table, then each frame of non-zero
// size at (0, 0) with its own 256-entry colour table and LZW data (minimum
// code size 8), then the trailer. No extension block of any kind.
//
// On request the same frames go into a GIF89a that browsers animate the way
// imagers expect: a looping block, a delay for every frame, and frames
// disposed to the background where a smaller frame would otherwise leave
// parts of a larger one visible. Palettes, dithering and pixels stay the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"
#include "platform/FileWriter.h"
#include "platform/Workers.h"

namespace quorvale {

struct TGifFrame {
    int Width = 0;
    int Height = 0;
    TColorTable ColorTable{};          // the palette, then black
    int PaletteSize = 0;               // colours of the palette proper
    std::vector<std::uint8_t> Pixels;  // one index per pixel, rows from the top
    std::string Block;                 // the frame as the file holds it, once compressed
};

// How a frame's colours are chosen. Octree: the window's way, an octree
// palette with Floyd-Steinberg dithering at full strength. Quality: the
// frame's palette by libimagequant (QualityPalette.h), dithered gently
// (Dither.h): closer colours, smaller files, about as fast.
enum class GifQuantizer { Octree, Quality };

// Reduces a true-colour bitmap to its palette and indices. A bitmap wider
// or higher than 65535 throws "Invalid image size"; one of width or height 0
// gives a frame that is never written. Depends on nothing but the bitmap, so
// frames can be made on any thread.
TGifFrame MakeGifFrame(const TBitmap32& bitmap, GifQuantizer quantizer = GifQuantizer::Octree);

// The same frame compressed, its indices dropped: only the block is left,
// all a file needs. The bitmap's own storage holds the indices on the way,
// so that making a frame holds at most the bitmap and the compressed data
// (GifFrameMemory); the bitmap keeps its storage, of unspecified pixels,
// for the next frame.
TGifFrame MakeCompressedGifFrame(TBitmap32& bitmap, GifQuantizer quantizer);

// The most that MakeCompressedGifFrame holds beside the bitmap of
// `pixelCount` pixels, whatever they are: the compressed data (12-bit codes,
// at most one per pixel, in sub-blocks of 255 bytes) and the quantizer's
// working memory.
std::uint64_t GifFrameMemory(std::uint64_t pixelCount, GifQuantizer quantizer);

struct GifOptions {
    bool Loop = false;                     // repeat forever (the NETSCAPE2.0 block)
    std::optional<int> DelayCentiseconds;  // every frame's delay, 1 to 65535
    bool Gif89a = false;                   // the GIF89a form even without a loop or delay
    bool Gif89() const { return Gif89a || Loop || DelayCentiseconds.has_value(); }
};

// A delay in milliseconds as the file holds it: hundredths of a second,
// rounded to nearest (a half to the even neighbour), at least 1 and at most
// 65535.
int DelayToCentiseconds(long long milliseconds);

// One frame as it stands in the file: image descriptor, colour table and LZW
// data. It depends on nothing but the frame, so frames can be compressed
// apart (and at the same time) and joined later.
std::string EncodeFrameBlock(const TGifFrame& frame);
// Fills in the frame's block unless it has one or is never written.
void CompressFrame(TGifFrame& frame);

// Where a GIF goes as it is written: bytes added at the end, and a few
// rewritten later (the screen size and the frames' disposal, known only once
// the last frame is in).
class GifSink {
public:
    virtual ~GifSink() = default;
    virtual void Append(std::string_view bytes) = 0;
    virtual void Overwrite(std::uint64_t offset, std::string_view bytes) = 0;
};

// The file as the frames come: the header first, each frame's block as it
// is added, then Finish(). Holds a few numbers per frame, never its pixels.
class GifWriter {
public:
    GifWriter(GifSink& sink, const GifOptions& options);

    // Writes the frame, compressing it first when it has no block yet. A
    // frame of width or height 0 is not written but still widens the screen.
    void AddFrame(const TGifFrame& frame);
    // Throws "Cannot save empty GIF" when no frame was written; otherwise
    // fills in what depends on all the frames and ends the file.
    void Finish();

private:
    struct Placed {
        int Width, Height;
        std::uint64_t ControlOffset;  // of the graphic control block (GIF89a)
    };

    GifSink& sink_;
    GifOptions options_;
    std::uint64_t size_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::vector<Placed> placed_;
};

class GifAnimation {
public:
    static constexpr int kMaxDimension = 65535;

    // Appends MakeGifFrame(bitmap).
    void Add(const TBitmap32& bitmap) { AddFrame(MakeGifFrame(bitmap)); }
    void AddFrame(TGifFrame frame);

    const std::vector<TGifFrame>& Frames() const { return frames_; }
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }

    // The whole file. Throws "Cannot save empty GIF" when no frame would be
    // written. Frames not compressed yet are compressed on `workers`, all at
    // once; the bytes are the same with any number of threads.
    std::string Encode(const GifOptions& options, Workers& workers);
    // Encode(), then the file writer: a failed write leaves no file.
    void SaveToFile(const std::string& path, FileOps& ops, const GifOptions& options, Workers& workers);

private:
    std::vector<TGifFrame> frames_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

}  // namespace quorvale
