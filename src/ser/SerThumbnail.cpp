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
#include "ser/AreaShrink.h"
#include "ser/SerFrameDecoder.h"
#include "ser/SerHeader.h"
#include "ser/SerSamples.h"

namespace quorvale {
namespace {

// Frame 1 is read in bands of whole rows of at most this size, or in pieces
// of one row when a row is larger.
constexpr std::size_t kBandBytes = kSerBandBytes;

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// How frame 1 lies in the file and what the thumbnail makes of it.
struct FrameLayout {
    ShrinkLayout Shrink;
    std::int64_t RowBytes = 0;  // bytes per row of the frame in the file
    int RowsRead = 0;           // rows that contribute (a Bayer frame's odd last row does not)
};

FrameLayout LayoutOf(const SerHeader& header) {
    const int width = header.Width, height = header.Height;
    const SerColour colour = header.Colour();
    FrameLayout f;
    ShrinkLayout& s = f.Shrink;
    s.BytesPerSample = header.BytesPerSample();
    s.GridWidth = width;
    s.GridHeight = height;
    f.RowsRead = height;
    if (colour == SerColour::Rgb || colour == SerColour::Bgr) {
        s.SamplesPerUnit = 3;
        s.Channels = 3;
        s.UnitChannels[0] =
            colour == SerColour::Rgb ? std::array{kRed, kGreen, kBlue} : std::array{kBlue, kGreen, kRed};
    } else if (SerPictureChannels(header) == 3) {  // Bayer, with whole cells
        // Colours of the 2 x 2 cell, row by row: RGGB, GRBG, GBRG, BGGR.
        static constexpr std::array<std::array<std::array<int, 3>, 2>, 4> kPatterns = {{
            {{{kRed, kGreen, 0}, {kGreen, kBlue, 0}}},
            {{{kGreen, kRed, 0}, {kBlue, kGreen, 0}}},
            {{{kGreen, kBlue, 0}, {kRed, kGreen, 0}}},
            {{{kBlue, kGreen, 0}, {kGreen, kRed, 0}}},
        }};
        s.Bayer = true;
        s.SamplesPerUnit = 2;
        s.Channels = 3;
        s.UnitChannels = kPatterns[std::size_t(header.ColourId - 8)];
        s.GridWidth = width / 2;
        s.GridHeight = height / 2;
        f.RowsRead = 2 * s.GridHeight;
    }
    f.RowBytes = std::int64_t(width) * header.SamplesPerPixel() * s.BytesPerSample;
    return f;
}

// Reads frame 1 into `sums`. Bytes the file lacks are zero and add nothing,
// so nothing past the end of the file is read twice.
class FrameReader {
public:
    FrameReader(SerFrameBytes& bytes, const FrameLayout& layout) : bytes_(bytes), layout_(layout) {}

    // Rows of at most kBandBytes are read in bands of whole rows, in file
    // order. Longer rows are read in pieces of kBandBytes, piece by piece for
    // the rows of one output row, so the column sums need only one piece.
    void ReadInto(AreaShrink& sums, int outputRows) {
        const int unitBytes = layout_.Shrink.SamplesPerUnit * layout_.Shrink.BytesPerSample;
        if (layout_.RowBytes <= std::int64_t(kBandBytes)) {
            const int rowsPerBand = int(std::int64_t(kBandBytes) / layout_.RowBytes);
            buffer_ = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(rowsPerBand * layout_.RowBytes));
            for (int y = 0; y < layout_.RowsRead && y < rowsBeforeEnd_; y += rowsPerBand)
                ReadRows(sums, y, std::min(rowsPerBand, layout_.RowsRead - y), 0, layout_.Shrink.GridWidth);
            return;
        }
        const int unitsPerPiece = int(kBandBytes) / unitBytes;
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(unitsPerPiece * unitBytes));
        for (int oy = 0; oy < outputRows; ++oy)
            for (int x = 0; x < layout_.Shrink.GridWidth; x += unitsPerPiece)
                for (int y = sums.FirstRowOf(oy); y < sums.LastRowOf(oy) && y < rowsBeforeEnd_; ++y)
                    ReadRows(sums, y, 1, x, std::min(layout_.Shrink.GridWidth, x + unitsPerPiece));
    }

private:
    // Reads units [first, last) of rows [y, y + rows) in one piece.
    void ReadRows(AreaShrink& sums, int y, int rows, int first, int last) {
        const int unitBytes = layout_.Shrink.SamplesPerUnit * layout_.Shrink.BytesPerSample;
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
    const ShrinkLayout& shrink = layout.Shrink;
    const ThumbnailSize size = FitThumbnail(shrink.GridWidth, shrink.GridHeight, maxSide);
    const bool wholeRows = layout.RowBytes <= std::int64_t(kBandBytes);
    AreaShrink sums(layout.Shrink, size,
                    wholeRows ? shrink.GridWidth : int(kBandBytes) / (shrink.SamplesPerUnit * shrink.BytesPerSample));
    SerFrameBytes bytes(file, header, 0);
    FrameReader(bytes, layout).ReadInto(sums, size.Height);
    return sums.Finish();  // stretched: the brightest sample becomes white
}

}  // namespace quorvale
