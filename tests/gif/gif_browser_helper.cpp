// The GIF browser test's two helpers:
//   gif_browser_helper frames DIR   writes the test's frames as PNG files:
//                                   a smooth gradient and a banded disc
//                                   drifting over three frames, 160 x 120
//   gif_browser_helper dump GIF OUT writes the frames giflib decodes from
//                                   GIF: a line "WIDTH HEIGHT FRAMES", then
//                                   each frame's pixels as RGB bytes
// Exit status 0, or 1 with the reason on standard error.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "GifTestUtil.h"

using namespace quorvale;
using namespace quorvale::testing;

namespace {

int Frames(const std::string& dir) {
    constexpr int kWidth = 160, kHeight = 120;
    const TBitmap32 frames[] = {SmoothGradient(kWidth, kHeight, 0), BandedDisc(kWidth, kHeight, 0),
                                BandedDisc(kWidth, kHeight, 3)};
    for (int i = 0; i < 3; ++i) fixtures::WritePng(dir + "/f" + std::to_string(i) + ".png", frames[i]);
    return 0;
}

int Dump(const std::string& gifPath, const std::string& outPath) {
    const DecodedGif gif = DecodeGifFile(gifPath);
    std::ofstream out(outPath, std::ios::binary);
    out << gif.ScreenWidth << ' ' << gif.ScreenHeight << ' ' << gif.Images.size() << '\n';
    for (const DecodedImage& img : gif.Images) {
        if (img.Left != 0 || img.Top != 0 || img.Width != gif.ScreenWidth || img.Height != gif.ScreenHeight) {
            std::cerr << gifPath << ": a frame does not cover the screen\n";
            return 1;
        }
        for (const std::uint8_t index : img.Pixels) {
            const GifColorType& c = img.Colors.at(index);
            out.put(char(c.Red)).put(char(c.Green)).put(char(c.Blue));
        }
    }
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "frames" && argc == 3) return Frames(argv[2]);
        if (mode == "dump" && argc == 4) return Dump(argv[2], argv[3]);
        std::cerr << "usage: gif_browser_helper frames DIR | dump GIF OUT\n";
    } catch (const std::exception& e) {
        std::cerr << "gif_browser_helper: " << e.what() << "\n";
    }
    return 1;
}
