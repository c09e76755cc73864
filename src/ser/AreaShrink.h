#pragma once
// Pictures shrunk by averaging areas, for the thumbnails of captures and the
// pictures of a report.
//
// Output pixel i of a side of n source pixels shrunk to m covers the source
// pixels [floor(i*n/m), floor((i+1)*n/m)), all with the same weight. Each
// source pixel counts once and fully, so the sums stay exact integers; the
// edges differ from an exact box filter by less than one source pixel, which
// no thumbnail shows. Each output value is round(mean * 255 / white), halves
// up, computed exactly from the integer sums: a thumbnail stretches its
// frame (white is the brightest sample), a report's picture keeps its 8-bit
// levels (white is 255, and the value is the mean rounded). That is the one
// difference between the two, and what white is known decides the memory:
// see AreaShrink.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvale {

struct Thumbnail {
    int Width = 0;
    int Height = 0;
    int Channels = 1;                   // 1: gray; 3: red, green, blue
    std::vector<std::uint8_t> Samples;  // rows top to bottom, Channels bytes per pixel
};

// The size of a picture of width x height shrunk to fit maxSide x maxSide with
// its aspect kept: the longer side becomes maxSide and the other is rounded to
// the nearest whole pixel, at least 1. A picture that already fits keeps its
// size. All arguments are at least 1.
struct ThumbnailSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const ThumbnailSize&) const = default;
};
ThumbnailSize FitThumbnail(std::int64_t width, std::int64_t height, int maxSide);

// How the source's rows are made. A "unit" is the run of samples of one row
// that belongs to one column of the grid that is shrunk: one gray sample,
// three colour samples, or the two samples of a Bayer cell's row.
struct ShrinkLayout {
    int BytesPerSample = 1;  // 1, or 2: a word in this machine's byte order
    int SamplesPerUnit = 1;
    int Channels = 1;    // of the output
    bool Bayer = false;  // two rows make one grid row; the green channel has two samples a cell
    // The output channel of each sample of a unit; for Bayer frames by row
    // parity, otherwise row 0 serves every row.
    std::array<std::array<int, 3>, 2> UnitChannels{};
    int GridWidth = 0;   // units a row
    int GridHeight = 0;  // grid rows
};

// The sums of every output pixel and channel, made into the picture.
//
// Rows are first added column by column (one vectorised add per sample) into
// 32-bit column sums for a stretch of units of one output row; those are
// folded into the output pixels' 64-bit sums when the next row belongs to
// another output row or stretch, or before 65536 rows could overflow them.
// Bayer frames keep one set of column sums per row parity, since the colours
// of a column alternate from row to row.
//
// The rows of one output row must all come before those of the next. Where
// white is known before they come, each output row is made as soon as the
// next begins, and only one row of 64-bit sums is held; a stretch to the
// brightest sample is known only at the end, so all of them are held.
class AreaShrink {
public:
    // `maxUnitsPerRow`: the most units one AddRow gives. `white`: the value
    // that becomes 255 (at least the brightest sample: a value above 255
    // stays 255; 0 gives black); without it, the brightest sample added.
    AreaShrink(const ShrinkLayout& layout, ThumbnailSize size, int maxUnitsPerRow,
               std::optional<std::uint32_t> white = std::nullopt);

    // The source rows [first, last) that output row oy covers.
    int FirstRowOf(int oy) const { return rowStart_[std::size_t(oy)] * (layout_.Bayer ? 2 : 1); }
    int LastRowOf(int oy) const { return rowStart_[std::size_t(oy) + 1] * (layout_.Bayer ? 2 : 1); }

    // Adds units [first, last) of source row y; `data` holds them.
    void AddRow(int y, int first, int last, const unsigned char* data);

    // The picture, once every row is added; rows none was added to are black.
    Thumbnail Finish();

private:
    void Fold();
    template <std::size_t Samples>
    void FoldAs();
    // Output row oy from its sums.
    void MakeRow(std::size_t oy, const std::uint64_t* sums, std::uint32_t white);
    std::uint64_t* SumsOf(int oy) {
        return sums_.data() + (white_ ? 0 : std::size_t(oy)) * std::size_t(size_.Width) * std::size_t(layout_.Channels);
    }

    struct Pending {
        int OutputRow = 0;
        int First = 0, Last = 0;    // the units the column sums hold
        std::array<int, 2> Rows{};  // rows added, by parity
    };

    ShrinkLayout layout_;
    ThumbnailSize size_;
    std::optional<std::uint32_t> white_;
    std::vector<int> columnStart_;  // output column i covers grid columns [columnStart_[i], columnStart_[i + 1])
    std::vector<int> rowStart_;
    std::size_t stride_;  // column sums per parity
    std::vector<std::uint32_t> columns_;
    Pending pending_;
    // Per output pixel and channel: of every output row, or, with white
    // known, of row summed_ alone.
    std::vector<std::uint64_t> sums_;
    int summed_ = -1;
    std::uint32_t max_ = 0;
    Thumbnail picture_;
};

}  // namespace quorvale
