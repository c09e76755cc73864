#pragma once
// Helpers shared by the GIF tests: photo-like bitmaps and giflib's reader.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "../support/ImageFiles.h"
#include "../support/PlanetScene.h"
#include "../support/TempFolder.h"
#include "platform/Bitmap32.h"

namespace quorvale::testing {

using fixtures::SolidBitmap;

// A smooth gradient with a little noise: what a photograph looks like to a
// quantizer, in a few kilobytes.
inline TBitmap32 PhotoLikeBitmap(int w, int h, unsigned seed) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto ch = [&](int v) { return std::uint8_t(std::clamp(v + noise(rng), 0, 255)); };
            // Drawn in a fixed order (blue, green, red), whatever order a
            // compiler gives a call's arguments.
            const std::uint8_t blue = ch(128 + int(seed % 100) - (x + y) % 64);
            const std::uint8_t green = ch(255 * y / std::max(1, h - 1));
            const std::uint8_t red = ch(255 * x / std::max(1, w - 1));
            b.SetPixelS(x, y, Color32(red, green, blue));
        }
    return b;
}

// A noise-free ramp through a box of colours: more than a palette holds,
// and nowhere any texture to hide a band in.
inline TBitmap32 SmoothGradient(int w, int h, int shift) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x + shift) / w, v = double(y) / h;
            b.SetPixelS(
                x, y,
                Color32(std::uint8_t(40 + 110 * u), std::uint8_t(30 + 80 * u + 30 * v), std::uint8_t(20 + 120 * v)));
        }
    return b;
}

// A blurred planet with brown belts on cream zones, limb-darkened, on a dark
// sky, drifting from frame to frame.
inline TBitmap32 BandedDisc(int w, int h, int frame) {
    const double disc[3] = {238, 226, 204}, bands[3] = {0.26, 0.40, 0.55};
    std::vector<double> channels[3];
    for (int c = 0; c < 3; ++c) {
        PlanetScene s;
        s.Width = w;
        s.Height = h;
        s.CentreX = w * 0.45 + frame;
        s.CentreY = h * 0.5;
        s.Radius = 0.35 * std::min(w, h);
        s.Sky = 8 + c;
        s.Disc = disc[c];
        s.Bands = bands[c];
        s.BlurSigma = 2;
        channels[c] = RenderScene(s);
    }
    TBitmap32 b(w, h);
    for (std::size_t i = 0; i < b.PixelCount(); ++i) {
        const auto v = [&](int c) { return std::uint8_t(std::clamp(std::lround(channels[c][i]), 0L, 255L)); };
        b.Bits()[i] = Color32(v(0), v(1), v(2));
    }
    return b;
}

// A GIF read back with giflib: every image with its colour map and pixels.
struct DecodedImage {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<GifColorType> Colors;
    std::vector<std::uint8_t> Pixels;
    int ExtensionBlocks = 0;
    int DelayCentiseconds = -1;  // -1: no graphic control block
    int Disposal = -1;
};
struct DecodedGif {
    std::string Version;  // "87a" or "89a"
    int ScreenWidth = 0, ScreenHeight = 0;
    bool HasGlobalMap = false;
    bool LoopsForever = false;  // a NETSCAPE2.0 block with loop count 0
    std::vector<DecodedImage> Images;
};

inline DecodedGif DecodeGifFile(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) throw std::runtime_error("DGifOpenFileName failed: " + std::to_string(error));
    DecodedGif out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("DGifSlurp failed");
    }
    {
        std::ifstream in(path, std::ios::binary);
        char header[6] = {};
        in.read(header, 6);
        out.Version.assign(header + 3, 3);
    }
    out.ScreenWidth = gif->SWidth;
    out.ScreenHeight = gif->SHeight;
    out.HasGlobalMap = gif->SColorMap != nullptr;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        DecodedImage img;
        img.Left = s.ImageDesc.Left;
        img.Top = s.ImageDesc.Top;
        img.Width = s.ImageDesc.Width;
        img.Height = s.ImageDesc.Height;
        if (s.ImageDesc.ColorMap)
            img.Colors.assign(s.ImageDesc.ColorMap->Colors,
                              s.ImageDesc.ColorMap->Colors + s.ImageDesc.ColorMap->ColorCount);
        img.Pixels.assign(s.RasterBits, s.RasterBits + std::size_t(img.Width) * std::size_t(img.Height));
        img.ExtensionBlocks = s.ExtensionBlockCount;
        GraphicsControlBlock gcb{};
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            img.DelayCentiseconds = gcb.DelayTime;
            img.Disposal = gcb.DisposalMode;
        }
        for (int e = 0; e + 1 < s.ExtensionBlockCount; ++e) {
            const ExtensionBlock& app = s.ExtensionBlocks[e];
            const ExtensionBlock& sub = s.ExtensionBlocks[e + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
                sub.Bytes[1] == 0 && sub.Bytes[2] == 0)
                out.LoopsForever = true;
        }
        out.Images.push_back(std::move(img));
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Mean absolute difference per channel between a decoded image and its source.
inline double MeanAbsError(const DecodedImage& img, const TBitmap32& source) {
    double sum = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const GifColorType& c = img.Colors.at(img.Pixels[std::size_t(y) * std::size_t(img.Width) + std::size_t(x)]);
            const TColor32 s = source.PixelS(x, y);
            sum += std::abs(int(c.Red) - RedComponent(s)) + std::abs(int(c.Green) - GreenComponent(s)) +
                   std::abs(int(c.Blue) - BlueComponent(s));
        }
    return sum / (3.0 * img.Width * img.Height);
}

}  // namespace quorvale::testing
