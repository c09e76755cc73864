/*
 * Keeps width, height and pixel vector in step: SetSize sets all three, and the clipped accessors
 * and fills rely on the vector holding width times height pixels.
 */
#include "platform/Bitmap32.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quorvale {

void TBitmap32::SetSize(int width, int height) {
    if (width < 0 || height < 0) throw std::length_error("Invalid bitmap size");
    const auto count = std::uint64_t(width) * std::uint64_t(height);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(TColor32)) throw std::length_error("Bitmap too large");
    // 640x480 and 480x640 both hold 307200 pixels, so switching between them only clears.
    if (count == bits_.size()) {  // same pixel count: reuse the memory
        std::fill(bits_.begin(), bits_.end(), 0);
        width_ = width;
        height_ = height;
        return;
    }
    // Release the old pixels first so a resize never holds both buffers.
    std::vector<TColor32>().swap(bits_);
    // If the allocation below throws, the bitmap stays a consistent 0x0 with no pixels.
    width_ = height_ = 0;
    bits_.assign(std::size_t(count), 0);
    width_ = width;
    height_ = height;
}

TColor32 TBitmap32::PixelS(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return bits_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void TBitmap32::SetPixelS(int x, int y, TColor32 value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    bits_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = value;
}

void TBitmap32::Clear(TColor32 value) {
    std::fill(bits_.begin(), bits_.end(), value);
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 value) {
    // At width 10, x from -2 to 3 is clipped to 0 to 3; a reversed or outside rectangle ends with
    // x1 >= x2 or y1 >= y2 and fills nothing.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_);
    y2 = std::min(y2, height_);
    if (x1 >= x2 || y1 >= y2) return;
    for (int y = y1; y < y2; ++y) std::fill(ScanLine(y) + x1, ScanLine(y) + x2, value);
}

}  // namespace quorvale
