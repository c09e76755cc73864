#pragma once
// 32-bit ARGB bitmap: pixel (x, y) lives at y * width + x, alpha in the top
// byte, then red, green, blue (blue in the low byte). This is also the layout
// of QImage::Format_ARGB32, so the window can draw it without conversion.

#include <cstdint>
#include <vector>

namespace quorvale {

using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
constexpr std::uint8_t AlphaComponent(TColor32 c) {
    return std::uint8_t(c >> 24);
}
constexpr std::uint8_t RedComponent(TColor32 c) {
    return std::uint8_t(c >> 16);
}
constexpr std::uint8_t GreenComponent(TColor32 c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t BlueComponent(TColor32 c) {
    return std::uint8_t(c);
}

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }

    // Gives the bitmap a new size with every pixel 0. Negative sizes, and sizes
    // whose pixel count does not fit memory arithmetic, throw std::length_error;
    // a failed allocation throws std::bad_alloc.
    void SetSize(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t PixelCount() const { return bits_.size(); }

    TColor32* Bits() { return bits_.data(); }
    const TColor32* Bits() const { return bits_.data(); }
    TColor32* ScanLine(int y) { return bits_.data() + std::size_t(y) * std::size_t(width_); }
    const TColor32* ScanLine(int y) const { return bits_.data() + std::size_t(y) * std::size_t(width_); }

    // Safe accessors: coordinates outside the bitmap read 0 and write nothing.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 value);

    void Clear(TColor32 value);
    // Fills [x1, x2) x [y1, y2), clipped to the bitmap.
    void FillRectS(int x1, int y1, int x2, int y2, TColor32 value);

    bool operator==(const TBitmap32&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor32> bits_;
};

}  // namespace quorvale
