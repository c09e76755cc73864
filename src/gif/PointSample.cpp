/*
 * Resizes by picking pixels through two lookup tables, one of source columns and one of source
 * rows, computed once so that the copy loop does no division.
 */
#include "gif/PointSample.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvale {
namespace {

// (2i + 1) * source / (2 * target) < source for i < target: always in range.
// 64-bit products: sizes are up to 2^31.
std::vector<int> SourcePositions(int target, int source) {
    std::vector<int> positions(static_cast<std::size_t>(target));
    // Shrinking 5 to 2 gives 5 / 4 = 1 and 15 / 4 = 3; enlarging repeats positions.
    for (int i = 0; i < target; ++i)
        positions[std::size_t(i)] = int((std::int64_t(2 * std::int64_t(i) + 1) * source) / (2 * std::int64_t(target)));
    return positions;
}

}  // namespace

TBitmap32 PointSample(const TBitmap32& source, int newWidth, int newHeight) {
    TBitmap32 out(newWidth, newHeight);  // throws on negative sizes
    // An empty source leaves a zero-filled bitmap of the requested size, since there is no row to
    // read.
    if (out.Empty() || source.Empty()) return out;
    const std::vector<int> xs = SourcePositions(newWidth, source.Width());
    const std::vector<int> ys = SourcePositions(newHeight, source.Height());
    for (int y = 0; y < newHeight; ++y) {
        const TColor32* src = source.ScanLine(ys[std::size_t(y)]);
        TColor32* dst = out.ScanLine(y);
        for (int x = 0; x < newWidth; ++x) dst[x] = src[xs[std::size_t(x)]];
    }
    return out;
}

TBitmap32 ReduceByDivisor(const TBitmap32& source, int divisor) {
    if (divisor <= 0) throw std::invalid_argument("Invalid GIF scale divisor: " + std::to_string(divisor));
    // A divisor larger than a side makes that side 0, and the result is then empty.
    return PointSample(source, source.Width() / divisor, source.Height() / divisor);
}

}  // namespace quorvale
