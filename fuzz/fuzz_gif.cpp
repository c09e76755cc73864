// Small bitmaps made of the input through the export's path: octree palette,
// nearest colours, dithering and the GIF writer; the file is read back with
// giflib.
//
// Input: up to three frames one after another, each a width byte and a height byte (each
// taken modulo 65, so a frame may be empty), a divisor byte (reduced exports
// when above 1, taken modulo 11) and then the pixels as red, green, blue
// bytes, the input cycled when it runs out.
//
// What must hold: giflib reads the file back, with one image per non-empty
// frame, each at the frame's size with the frame's colour table and pixels;
// every pixel points into the palette proper; the palette finder gives the
// colour a full search gives. The same frames through the quality quantizer
// (libimagequant) make a GIF89a that holds the same, and a frame of at most
// 256 colours comes back exact.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "FuzzSupport.h"
#include "gif/GifAnimation.h"
#include "gif/NearestColor.h"
#include "gif/OctreeQuantizer.h"
#include "gif/PointSample.h"

namespace {

using namespace quorvale;
using fuzzing::Fail;

// Frames are compressed on the calling thread: findings stay reproducible.
Workers oneThread(1);

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool Done() const { return at >= size; }
    std::uint8_t Next() { return size == 0 ? 0 : data[at++ % size]; }
};

struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
};

int ReadFromString(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(length), reader->bytes.size() - reader->at);
    std::copy_n(reader->bytes.data() + reader->at, n, out);
    reader->at += n;
    return int(n);
}

void CheckFinder(const TPalette& palette, Input& input) {
    if (palette.empty()) return;
    NearestColorFinder finder(palette);
    for (int i = 0; i < 64; ++i) {
        const int r = input.Next(), g = input.Next(), b = input.Next();
        if (finder.Nearest(r, g, b) != BruteForceNearest(palette, r, g, b))
            Fail("the nearest-colour finder differs from a full search");
    }
}

void CheckReadBack(const GifAnimation& animation, const std::string& file) {
    Reader reader{file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromString, &error);
    if (!gif) Fail("giflib cannot open the file: " + std::to_string(error));
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    std::vector<const TGifFrame*> shown;
    for (const TGifFrame& frame : animation.Frames())
        if (frame.Width > 0 && frame.Height > 0) shown.push_back(&frame);
    std::string problem;
    if (!slurped)
        problem = "giflib cannot read the file";
    else if (gif->SWidth != animation.ScreenWidth() || gif->SHeight != animation.ScreenHeight())
        problem = "the screen size differs";
    else if (gif->ImageCount != int(shown.size()))
        problem = "the image count differs";
    for (int i = 0; problem.empty() && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const TGifFrame& frame = *shown[std::size_t(i)];
        if (image.ImageDesc.Width != frame.Width || image.ImageDesc.Height != frame.Height) {
            problem = "an image's size differs";
            break;
        }
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        if (!map || map->ColorCount != 256) {
            problem = "an image has no 256-colour table";
            break;
        }
        for (int c = 0; c < 256; ++c) {
            const TPaletteColor& want = frame.ColorTable[std::size_t(c)];
            if (map->Colors[c].Red != want.R || map->Colors[c].Green != want.G || map->Colors[c].Blue != want.B)
                problem = "a colour table differs";
        }
        const std::size_t count = std::size_t(frame.Width) * std::size_t(frame.Height);
        if (!std::equal(frame.Pixels.begin(), frame.Pixels.end(), image.RasterBits, image.RasterBits + count))
            problem = "an image's pixels differ";
        for (std::uint8_t index : frame.Pixels)
            if (index >= frame.PaletteSize) problem = "a pixel points past the palette";
    }
    DGifCloseFile(gif, &error);
    if (!problem.empty()) Fail(problem);
}

}  // namespace

// A frame of at most 256 colours comes back from the quality quantizer
// exactly as it was.
void CheckFewColoursExact(const TBitmap32& bitmap, const TGifFrame& frame) {
    std::vector<TColor32> colours(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount());
    for (TColor32& c : colours) c &= 0xFFFFFFu;
    std::sort(colours.begin(), colours.end());
    if (std::unique(colours.begin(), colours.end()) - colours.begin() > 256) return;
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) {
        const TPaletteColor& got = frame.ColorTable[frame.Pixels[i]];
        const TColor32 want = bitmap.Bits()[i];
        if (got.R != RedComponent(want) || got.G != GreenComponent(want) || got.B != BlueComponent(want))
            Fail("a frame of at most 256 colours is not exact with the quality quantizer");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input{data, size};
    GifAnimation animation, quality;
    bool finderChecked = false;  // one check of the finder per input is enough
    for (int frames = 0; frames < 3 && !input.Done(); ++frames) {
        const int width = input.Next() % 65;
        const int height = input.Next() % 65;
        const int divisor = input.Next() % 11;
        TBitmap32 bitmap(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = Color32(input.Next(), input.Next(), input.Next());
        if (!finderChecked && !bitmap.Empty()) {
            CheckFinder(BuildOctreePalette(bitmap), input);
            finderChecked = true;
        }
        const TBitmap32 frame = divisor > 1 ? ReduceByDivisor(bitmap, divisor) : bitmap;
        animation.Add(frame);
        quality.AddFrame(MakeGifFrame(frame, GifQuantizer::Quality));
        CheckFewColoursExact(frame, quality.Frames().back());
    }
    std::string file, qualityFile;
    GifOptions gif89a;
    gif89a.Gif89a = true;
    try {
        file = animation.Encode({}, oneThread);
        qualityFile = quality.Encode(gif89a, oneThread);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()) != "Cannot save empty GIF") throw;
        return 0;
    }
    CheckReadBack(animation, file);
    CheckReadBack(quality, qualityFile);
    return 0;
}
