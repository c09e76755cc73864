#pragma once
// PNG files of 8-bit gray or RGB pixels, written with libpng into memory.

#include <cstdint>
#include <span>
#include <string>

namespace quorvale {

enum class PngColor { Gray, Rgb };

// 8-bit samples, rows top to bottom without padding: one byte per pixel for
// Gray, three (red, green, blue) for Rgb.
struct PngPixels {
    int Width = 0;
    int Height = 0;
    PngColor Color = PngColor::Gray;
    std::span<const std::uint8_t> Samples;
};

// The encoded file: not interlaced, zlib's fastest level, the Sub filter on
// every row. Samples that do not match the size throw std::invalid_argument;
// libpng's errors (a size it refuses, exhausted memory) throw
// std::runtime_error with its message.
std::string EncodePng(const PngPixels& pixels);

}  // namespace quorvale
