/*
 * Shrinks a frame fed row by row into an 8-bit picture by averaging areas in integer sums. AddRow
 * finds the output row a source row falls in and adds its samples to 32-bit column sums; Fold
 * spreads those over the output pixels' 64-bit sums, and MakeRow divides them into bytes. Finish
 * folds what is still pending, makes the remaining rows and moves the picture out, so it comes
 * last and once per object.
 */
#include "ser/AreaShrink.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/VectorClones.h"

namespace quorvale {
namespace {

// Adds `count` samples to the column sums and returns the largest of them
// and `max`. One loop over a row in vector code: this loop is most of a
// thumbnail's work. Words are in this machine's byte order.

QUORVALE_VECTOR_CLONES
std::uint32_t AddToColumns8(std::uint32_t* columns, const unsigned char* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = p[i];
        columns[i] += v;
        max = v > max ? v : max;
    }
    return max;
}

QUORVALE_VECTOR_CLONES
std::uint32_t AddToColumns16(std::uint32_t* columns, const unsigned char* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t word;
        std::memcpy(&word, p + 2 * i, 2);
        const std::uint32_t v = word;
        columns[i] += v;
        max = v > max ? v : max;
    }
    return max;
}

}  // namespace

// With maxSide 100, 1000 x 335 gives (67000 + 1000) / 2000 = 34 for the height, so 33.5 goes up;
// 10000 x 10 would give 0 and is raised to 1.
ThumbnailSize FitThumbnail(std::int64_t width, std::int64_t height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return {int(width), int(height)};
    // Rounded to nearest, halves up.
    if (width >= height) return {maxSide, int(std::max<std::int64_t>(1, (2 * height * maxSide + width) / (2 * width)))};
    return {int(std::max<std::int64_t>(1, (2 * width * maxSide + height) / (2 * height))), maxSide};
}

AreaShrink::AreaShrink(const ShrinkLayout& layout, ThumbnailSize size, int maxUnitsPerRow,
                       std::optional<std::uint32_t> white)
    : layout_(layout),
      size_(size),
      white_(white),
      columnStart_(std::size_t(size.Width) + 1),
      rowStart_(std::size_t(size.Height) + 1),
      stride_(std::size_t(maxUnitsPerRow) * std::size_t(layout.SamplesPerUnit)),
      columns_(stride_ * (layout.Bayer ? 2 : 1)) {
    // Ten grid columns shrunk to four start at 0, 2, 5, 7 and end at 10. The size must not exceed
    // the grid: two equal starts would leave an output pixel with no area, and MakeRow divides by
    // it.
    for (int i = 0; i <= size.Width; ++i)
        columnStart_[std::size_t(i)] = int(std::int64_t(i) * layout.GridWidth / size.Width);
    for (int i = 0; i <= size.Height; ++i)
        rowStart_[std::size_t(i)] = int(std::int64_t(i) * layout.GridHeight / size.Height);
    const std::size_t rowValues = std::size_t(size.Width) * std::size_t(layout.Channels);
    sums_.assign(rowValues * (white ? 1 : std::size_t(size.Height)), 0);
    picture_.Width = size.Width;
    picture_.Height = size.Height;
    picture_.Channels = layout.Channels;
    picture_.Samples.assign(rowValues * std::size_t(size.Height), 0);
}

void AreaShrink::AddRow(int y, int first, int last, const unsigned char* data) {
    const int gridRow = layout_.Bayer ? y / 2 : y;
    // The last start not above gridRow: with starts 0, 2, 5, 7, 10, row 5 finds the 7 at index 3,
    // less one is output row 2.
    const int oy = int(std::upper_bound(rowStart_.begin(), rowStart_.end(), gridRow) - rowStart_.begin() - 1);
    const int parity = layout_.Bayer ? (y & 1) : 0;
    // 65536 rows of 65535 add up to 4294901760, which still fits 32 bits; another such row might
    // not.
    if (pending_.Rows[0] + pending_.Rows[1] > 0 &&
        (oy != pending_.OutputRow || first != pending_.First || pending_.Rows[parity] == 65536))
        Fold();
    // This has to follow the fold above, which still adds to the finished row's sums; they are
    // then made into bytes and cleared for the new row.
    if (white_ && oy != summed_) {
        if (oy < summed_) throw std::logic_error("the rows of an output row came after those of the next");
        if (summed_ >= 0) MakeRow(std::size_t(summed_), sums_.data(), *white_);
        std::fill(sums_.begin(), sums_.end(), 0);
        summed_ = oy;
    }
    pending_.OutputRow = oy;
    pending_.First = first;
    pending_.Last = last;
    ++pending_.Rows[parity];
    const std::size_t count = std::size_t(last - first) * std::size_t(layout_.SamplesPerUnit);
    std::uint32_t* columns = columns_.data() + std::size_t(parity) * stride_;
    max_ = layout_.BytesPerSample == 1 ? AddToColumns8(columns, data, count, max_)
                                       : AddToColumns16(columns, data, count, max_);
}

// The samples per unit become a template argument, giving the inner loops a fixed length. With no
// rows pending it changes no sums.
void AreaShrink::Fold() {
    switch (layout_.SamplesPerUnit) {
        case 1:
            return FoldAs<1>();
        case 2:
            return FoldAs<2>();
        default:
            return FoldAs<3>();
    }
}

template <std::size_t Samples>
void AreaShrink::FoldAs() {
    const auto channels = std::size_t(layout_.Channels);
    std::uint64_t* row = SumsOf(pending_.OutputRow);
    for (std::size_t parity = 0; parity < 2; ++parity) {
        if (pending_.Rows[parity] == 0) continue;
        const std::uint32_t* columns = columns_.data() + parity * stride_;
        const std::array<int, 3>& unitChannels = layout_.UnitChannels[parity];
        auto ox = std::size_t(std::upper_bound(columnStart_.begin(), columnStart_.end(), pending_.First) -
                              columnStart_.begin() - 1);
        // Cuts the stretch at the output columns' edges: with starts 0, 2, 5, 7, units 1 to 5 go
        // as 1, then 2 to 4, then 5. Column sums are indexed from First, not from column 0.
        for (int x = pending_.First; x < pending_.Last; ++ox) {
            const int end = std::min(pending_.Last, columnStart_[ox + 1]);
            std::array<std::uint64_t, Samples> total{};
            for (auto i = std::size_t(x - pending_.First); i < std::size_t(end - pending_.First); ++i)
                for (std::size_t c = 0; c < Samples; ++c) total[c] += columns[i * Samples + c];
            // Added, not assigned: both parities of a Bayer row feed green, and an output row may
            // be folded several times.
            for (std::size_t c = 0; c < Samples; ++c) row[ox * channels + std::size_t(unitChannels[c])] += total[c];
            x = end;
        }
        // The next AddRow adds onto these sums, so what was folded must be zeroed or it would
        // count twice.
        std::fill_n(columns_.data() + parity * stride_, std::size_t(pending_.Last - pending_.First) * Samples, 0u);
    }
    pending_ = {};
}

// round(mean * 255 / white), exactly from the integer sums: a linear stretch
// of the mean is the mean of the stretch. No sum nor product reaches 2^55:
// a sum is at most 2^16 x 2^29 samples.
void AreaShrink::MakeRow(std::size_t oy, const std::uint64_t* sums, std::uint32_t white) {
    if (white == 0) return;  // black, as the picture starts
    const auto rows = std::uint64_t(rowStart_[oy + 1] - rowStart_[oy]);
    const auto channels = std::size_t(layout_.Channels);
    std::uint8_t* out = picture_.Samples.data() + oy * std::size_t(size_.Width) * channels;
    for (std::size_t ox = 0, i = 0; ox < std::size_t(size_.Width); ++ox) {
        const std::uint64_t area = rows * std::uint64_t(columnStart_[ox + 1] - columnStart_[ox]);
        for (std::size_t c = 0; c < channels; ++c, ++i) {
            // A Bayer cell has two green samples.
            const std::uint64_t count = layout_.Bayer && c == 1 ? 2 * area : area;
            const std::uint64_t scale = count * white;
            // Adding half the divisor rounds to nearest: a sum of 500 over 4 samples with white
            // 200 gives (255000 + 800) / 1600 = 159, for 159.375.
            out[i] = std::uint8_t(std::min<std::uint64_t>((510 * sums[i] + scale) / (2 * scale), 255));
        }
    }
}

Thumbnail AreaShrink::Finish() {
    Fold();
    if (white_) {
        if (summed_ >= 0) MakeRow(std::size_t(summed_), sums_.data(), *white_);
    } else {
        // Waits until here because max_ may grow with the last row added.
        for (int oy = 0; oy < size_.Height; ++oy) MakeRow(std::size_t(oy), SumsOf(oy), max_);
    }
    return std::move(picture_);
}

}  // namespace quorvale
