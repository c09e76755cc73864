#include "ser/SerThumbnail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "ser/SerFrameDecoder.h"
#include "ser/SerHeader.h"
#include "ser/SerSamples.h"

namespace quorvale {
namespace {

// Frame 1 is read in bands of whole rows of at most this size, or in pieces
// of one row when a row is larger.
constexpr std::size_t kBandBytes = kSerBandBytes;

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// How frame 1 lies in the file and what the thumbnail makes of it. A "unit"
// is the run of samples of one row that belongs to one picture column: one
// gray sample, three colour samples, or the two samples of a Bayer cell's row.
struct FrameLayout {
    int BytesPerSample = 1;
    int SamplesPerUnit = 1;
    int Channels = 1;
    bool Bayer = false;
    // The thumbnail channel of each sample of a unit; for Bayer frames by
    // row parity, otherwise row 0 serves every row.
    std::array<std::array<int, 3>, 2> UnitChannels{};
    int GridWidth = 0;          // picture columns: pixels, or Bayer cells
    int GridHeight = 0;         // picture rows
    std::int64_t RowBytes = 0;  // bytes per row of the frame in the file
    int RowsRead = 0;           // rows that contribute (a Bayer frame's odd last row does not)
};

FrameLayout LayoutOf(const SerHeader& header) {
    const int width = header.Width, height = header.Height;
    const SerColour colour = header.Colour();
    FrameLayout f;
    f.BytesPerSample = header.BytesPerSample();
    f.GridWidth = width;
    f.GridHeight = height;
    f.RowsRead = height;
    if (colour == SerColour::Rgb || colour == SerColour::Bgr) {
        f.SamplesPerUnit = 3;
        f.Channels = 3;
        f.UnitChannels[0] =
            colour == SerColour::Rgb ? std::array{kRed, kGreen, kBlue} : std::array{kBlue, kGreen, kRed};
    } else if (SerPictureChannels(header) == 3) {  // Bayer, with whole cells
        // Colours of the 2 x 2 cell, row by row: RGGB, GRBG, GBRG, BGGR.
        static constexpr std::array<std::array<std::array<int, 3>, 2>, 4> kPatterns = {{
            {{{kRed, kGreen, 0}, {kGreen, kBlue, 0}}},
            {{{kGreen, kRed, 0}, {kBlue, kGreen, 0}}},
            {{{kGreen, kBlue, 0}, {kRed, kGreen, 0}}},
            {{{kBlue, kGreen, 0}, {kGreen, kRed, 0}}},
        }};
        f.Bayer = true;
        f.SamplesPerUnit = 2;
        f.Channels = 3;
        f.UnitChannels = kPatterns[std::size_t(header.ColourId - 8)];
        f.GridWidth = width / 2;
        f.GridHeight = height / 2;
        f.RowsRead = 2 * f.GridHeight;
    }
    f.RowBytes = std::int64_t(width) * header.SamplesPerPixel() * f.BytesPerSample;
    return f;
}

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

// Sums of every output pixel and channel, and the largest sample.
//
// Rows are first added column by column (one vectorised add per sample) into
// 32-bit column sums for a stretch of units of one output row; those are
// folded into the output pixels' 64-bit sums when the next row belongs to
// another output row or stretch, or before 65536 rows could overflow them.
// Bayer frames keep one set of column sums per row parity, since the colours
// of a column alternate from row to row.
class Accumulator {
public:
    Accumulator(const FrameLayout& layout, ThumbnailSize size, int maxUnitsPerRow)
        : layout_(layout),
          size_(size),
          columnStart_(std::size_t(size.Width) + 1),
          rowStart_(std::size_t(size.Height) + 1),
          stride_(std::size_t(maxUnitsPerRow) * std::size_t(layout.SamplesPerUnit)),
          columns_(stride_ * (layout.Bayer ? 2 : 1)) {
        for (int i = 0; i <= size.Width; ++i)
            columnStart_[std::size_t(i)] = int(std::int64_t(i) * layout.GridWidth / size.Width);
        for (int i = 0; i <= size.Height; ++i)
            rowStart_[std::size_t(i)] = int(std::int64_t(i) * layout.GridHeight / size.Height);
        sums_.assign(std::size_t(size.Width) * std::size_t(size.Height) * std::size_t(layout.Channels), 0);
    }

    // The frame rows [first, last) that output row oy covers.
    int FirstRowOf(int oy) const { return rowStart_[std::size_t(oy)] * (layout_.Bayer ? 2 : 1); }
    int LastRowOf(int oy) const { return rowStart_[std::size_t(oy) + 1] * (layout_.Bayer ? 2 : 1); }

    // Adds units [first, last) of frame row y; `data` holds them.
    void AddRow(int y, int first, int last, const unsigned char* data) {
        const int gridRow = layout_.Bayer ? y / 2 : y;
        const int oy = int(std::upper_bound(rowStart_.begin(), rowStart_.end(), gridRow) - rowStart_.begin() - 1);
        const int parity = layout_.Bayer ? (y & 1) : 0;
        if (pending_.Rows[0] + pending_.Rows[1] > 0 &&
            (oy != pending_.OutputRow || first != pending_.First || pending_.Rows[parity] == 65536))
            Fold();
        pending_.OutputRow = oy;
        pending_.First = first;
        pending_.Last = last;
        ++pending_.Rows[parity];
        const std::size_t count = std::size_t(last - first) * std::size_t(layout_.SamplesPerUnit);
        std::uint32_t* columns = columns_.data() + std::size_t(parity) * stride_;
        max_ = layout_.BytesPerSample == 1 ? AddToColumns8(columns, data, count, max_)
                                           : AddToColumns16(columns, data, count, max_);
    }

    // Moves the column sums into the sums of the output pixels they cover.
    void Fold() {
        switch (layout_.SamplesPerUnit) {
            case 1:
                return FoldAs<1>();
            case 2:
                return FoldAs<2>();
            default:
                return FoldAs<3>();
        }
    }

    // Each output value is round(mean * 255 / max), computed exactly from the
    // integer sums: a linear stretch of the mean is the mean of the stretch.
    Thumbnail Finish() {
        Fold();
        Thumbnail t;
        t.Width = size_.Width;
        t.Height = size_.Height;
        t.Channels = layout_.Channels;
        t.Samples.resize(sums_.size());
        const std::uint64_t max = max_;
        std::size_t i = 0;
        for (std::size_t oy = 0; oy < std::size_t(size_.Height); ++oy) {
            const auto rows = std::uint64_t(rowStart_[oy + 1] - rowStart_[oy]);
            for (std::size_t ox = 0; ox < std::size_t(size_.Width); ++ox) {
                const std::uint64_t area = rows * std::uint64_t(columnStart_[ox + 1] - columnStart_[ox]);
                for (int c = 0; c < layout_.Channels; ++c, ++i) {
                    // A Bayer cell has two green samples.
                    const std::uint64_t count = layout_.Bayer && c == kGreen ? 2 * area : area;
                    const std::uint64_t scale = count * max;
                    t.Samples[i] = max == 0 ? 0 : std::uint8_t((510 * sums_[i] + scale) / (2 * scale));
                }
            }
        }
        return t;
    }

private:
    template <std::size_t Samples>
    void FoldAs() {
        const auto channels = std::size_t(layout_.Channels);
        std::uint64_t* row = sums_.data() + std::size_t(pending_.OutputRow) * std::size_t(size_.Width) * channels;
        for (std::size_t parity = 0; parity < 2; ++parity) {
            if (pending_.Rows[parity] == 0) continue;
            const std::uint32_t* columns = columns_.data() + parity * stride_;
            const std::array<int, 3>& unitChannels = layout_.UnitChannels[parity];
            auto ox = std::size_t(std::upper_bound(columnStart_.begin(), columnStart_.end(), pending_.First) -
                                  columnStart_.begin() - 1);
            for (int x = pending_.First; x < pending_.Last; ++ox) {
                const int end = std::min(pending_.Last, columnStart_[ox + 1]);
                std::array<std::uint64_t, Samples> total{};
                for (auto i = std::size_t(x - pending_.First); i < std::size_t(end - pending_.First); ++i)
                    for (std::size_t c = 0; c < Samples; ++c) total[c] += columns[i * Samples + c];
                for (std::size_t c = 0; c < Samples; ++c) row[ox * channels + std::size_t(unitChannels[c])] += total[c];
                x = end;
            }
            std::fill_n(columns_.data() + parity * stride_, std::size_t(pending_.Last - pending_.First) * Samples, 0u);
        }
        pending_ = {};
    }

    struct Pending {
        int OutputRow = 0;
        int First = 0, Last = 0;    // the units the column sums hold
        std::array<int, 2> Rows{};  // rows added, by parity
    };

    const FrameLayout& layout_;
    ThumbnailSize size_;
    std::vector<int> columnStart_;  // output column i covers grid columns [columnStart_[i], columnStart_[i + 1])
    std::vector<int> rowStart_;
    std::size_t stride_;  // column sums per parity
    std::vector<std::uint32_t> columns_;
    Pending pending_;
    std::vector<std::uint64_t> sums_;  // per output pixel and channel
    std::uint32_t max_ = 0;
};

// Reads frame 1 into `sums`. Bytes the file lacks are zero and add nothing,
// so nothing past the end of the file is read twice.
class FrameReader {
public:
    FrameReader(SerFrameBytes& bytes, const FrameLayout& layout) : bytes_(bytes), layout_(layout) {}

    // Rows of at most kBandBytes are read in bands of whole rows, in file
    // order. Longer rows are read in pieces of kBandBytes, piece by piece for
    // the rows of one output row, so the column sums need only one piece.
    void ReadInto(Accumulator& sums, int outputRows) {
        const int unitBytes = layout_.SamplesPerUnit * layout_.BytesPerSample;
        if (layout_.RowBytes <= std::int64_t(kBandBytes)) {
            const int rowsPerBand = int(std::int64_t(kBandBytes) / layout_.RowBytes);
            buffer_ = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(rowsPerBand * layout_.RowBytes));
            for (int y = 0; y < layout_.RowsRead && y < rowsBeforeEnd_; y += rowsPerBand)
                ReadRows(sums, y, std::min(rowsPerBand, layout_.RowsRead - y), 0, layout_.GridWidth);
            return;
        }
        const int unitsPerPiece = int(kBandBytes) / unitBytes;
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(unitsPerPiece * unitBytes));
        for (int oy = 0; oy < outputRows; ++oy)
            for (int x = 0; x < layout_.GridWidth; x += unitsPerPiece)
                for (int y = sums.FirstRowOf(oy); y < sums.LastRowOf(oy) && y < rowsBeforeEnd_; ++y)
                    ReadRows(sums, y, 1, x, std::min(layout_.GridWidth, x + unitsPerPiece));
    }

private:
    // Reads units [first, last) of rows [y, y + rows) in one piece.
    void ReadRows(Accumulator& sums, int y, int rows, int first, int last) {
        const int unitBytes = layout_.SamplesPerUnit * layout_.BytesPerSample;
        const auto wanted = std::size_t(std::int64_t(rows - 1) * layout_.RowBytes + (last - first) * unitBytes);
        const std::size_t got =
            bytes_.Read(buffer_.get(),
                        std::uint64_t(y) * std::uint64_t(layout_.RowBytes) + std::uint64_t(first * unitBytes), wanted);
        for (int r = 0; r < rows && std::int64_t(r) * layout_.RowBytes < std::int64_t(got); ++r)
            sums.AddRow(y + r, first, last, buffer_.get() + std::size_t(r * layout_.RowBytes));
        if (got < wanted) rowsBeforeEnd_ = y + int((std::int64_t(got) + layout_.RowBytes - 1) / layout_.RowBytes);
    }

    SerFrameBytes& bytes_;
    const FrameLayout& layout_;
    std::unique_ptr<unsigned char[]> buffer_;              // read into at once: no need to clear it
    int rowsBeforeEnd_ = std::numeric_limits<int>::max();  // rows past this one lie past the end of the file
};

}  // namespace

ThumbnailSize FitThumbnail(std::int64_t width, std::int64_t height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return {int(width), int(height)};
    // Rounded to nearest, halves up.
    if (width >= height) return {maxSide, int(std::max<std::int64_t>(1, (2 * height * maxSide + width) / (2 * width)))};
    return {int(std::max<std::int64_t>(1, (2 * width * maxSide + height) / (2 * height))), maxSide};
}

Thumbnail MakeSerThumbnail(const std::string& path, int maxSide) {
    if (maxSide < 1 || maxSide > kMaxThumbnailSide)
        throw std::invalid_argument("thumbnail side " + std::to_string(maxSide) + " out of range");
    ReadOnlyFile file(path);
    // A depth above 16 is a damaged header or a layout no SER writer uses,
    // and guessing one would draw noise: SerHeaderProblem refuses it.
    const SerHeader header = ReadSerHeader(file);
    if (const auto problem = SerHeaderProblem(header)) throw std::runtime_error(path + ": " + *problem);
    CheckSerFramePixels(path, header);

    const FrameLayout layout = LayoutOf(header);
    const ThumbnailSize size = FitThumbnail(layout.GridWidth, layout.GridHeight, maxSide);
    const bool wholeRows = layout.RowBytes <= std::int64_t(kBandBytes);
    Accumulator sums(layout, size,
                     wholeRows ? layout.GridWidth : int(kBandBytes) / (layout.SamplesPerUnit * layout.BytesPerSample));
    SerFrameBytes bytes(file, header, 0);
    FrameReader(bytes, layout).ReadInto(sums, size.Height);
    return sums.Finish();
}

}  // namespace quorvale
