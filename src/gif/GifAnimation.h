#pragma once
// An animated GIF built in memory one true-colour frame at a time and
// written in one go. Each frame is held indexed (one byte per pixel and a
// 256-entry colour table); the true-colour bitmap is not kept.
//
// The file: "GIF87a", a logical screen as wide as the widest and as high as
// the highest frame with no global colour table, then each frame of non-zero
// size at (0, 0) with its own 256-entry colour table and LZW data (minimum
// code size 8), then the trailer. No extension block of any kind.

#include <cstdint>
#include <string>
#include <vector>

#include "gif/Palette.h"
#include "platform/Bitmap32.h"
#include "platform/FileWriter.h"

namespace quorvale {

struct TGifFrame {
    int Width = 0;
    int Height = 0;
    TColorTable ColorTable{};          // the palette, then black
    int PaletteSize = 0;               // colours of the palette proper
    std::vector<std::uint8_t> Pixels;  // one index per pixel, rows from the top
};

class GifAnimation {
public:
    static constexpr int kMaxDimension = 65535;

    // Reduces the bitmap to its octree palette with Floyd-Steinberg dithering
    // and appends it. A bitmap wider or higher than 65535 throws
    // "Invalid image size"; a bitmap of width or height 0 is kept as a frame
    // but never written.
    void Add(const TBitmap32& bitmap);

    const std::vector<TGifFrame>& Frames() const { return frames_; }
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }

    // The whole file. Throws "Cannot save empty GIF" when no frame would be
    // written.
    std::string Encode() const;
    // Encode(), then the file writer: a failed write leaves no file.
    void SaveToFile(const std::string& path, FileOps& ops = SystemFileOps()) const;

private:
    std::vector<TGifFrame> frames_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

}  // namespace quorvale
