#include "report/CellLuminance.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "ser/SerFrameDecoder.h"
#ifdef QUORVALE_AVX2_MONO_CELLS
#include "report/MonoCellsAvx2.h"
#endif
#include "ser/SerSamples.h"

namespace quorvale {
namespace {

// Rec. 709 in 256ths: 54 + 183 + 19 = 256.
constexpr std::uint32_t kRed = 54, kGreen = 183, kBlue = 19;

// What each sample of a cell counts for: for each of the cell's rows, the
// weights of the samples of its pixels, left to right.
struct CellWeights {
    std::array<std::array<std::uint32_t, 6>, 2> Row{};
    std::uint32_t Total = 0;
};

CellWeights WeightsOf(const SerHeader& header, int cell) {
    CellWeights w;
    const SerColour colour = header.Colour();
    const int samples = header.SamplesPerPixel() * cell;
    if (colour == SerColour::Rgb || colour == SerColour::Bgr) {
        const bool bgr = colour == SerColour::Bgr;
        for (int r = 0; r < cell; ++r)
            for (int i = 0; i < samples; i += 3) {
                w.Row[std::size_t(r)][std::size_t(i)] = bgr ? kBlue : kRed;
                w.Row[std::size_t(r)][std::size_t(i) + 1] = kGreen;
                w.Row[std::size_t(r)][std::size_t(i) + 2] = bgr ? kRed : kBlue;
            }
    } else if (cell == 2 && colour != SerColour::Mono) {
        // One red, two green and one blue site: red and blue count twice,
        // so that each colour weighs what Rec. 709 gives it.
        const std::uint32_t red = 2 * kRed, blue = 2 * kBlue;
        switch (colour) {
            case SerColour::BayerGrbg:
                w.Row = {{{kGreen, red}, {blue, kGreen}}};
                break;
            case SerColour::BayerGbrg:
                w.Row = {{{kGreen, blue}, {red, kGreen}}};
                break;
            case SerColour::BayerBggr:
                w.Row = {{{blue, kGreen}, {kGreen, red}}};
                break;
            default:  // RGGB
                w.Row = {{{red, kGreen}, {kGreen, blue}}};
        }
    } else {
        for (int r = 0; r < cell; ++r)
            for (int i = 0; i < samples; ++i) w.Row[std::size_t(r)][std::size_t(i)] = 1;
    }
    for (int r = 0; r < cell; ++r)
        for (int i = 0; i < samples; ++i) w.Total += w.Row[std::size_t(r)][std::size_t(i)];
    return w;
}

// A cell's weighted sum as a level: the float product of a sum below 2^26
// is within a few millionths of a level of the exact quotient.
inline std::uint8_t Level(std::uint32_t sum, float scale) {
    return std::uint8_t(std::min(255.0f, float(sum) * scale + 0.5f));
}

// Mono cells of 2 x 2, the common case, from cell `x` on, in a loop the
// compiler keeps in vectors.
template <typename Sample>
inline void MonoCellsFrom(int x, const Sample* a, const Sample* b, int cells, Sample white, float scale,
                          std::uint8_t* out) {
    for (; x < cells; ++x) {
        const std::uint32_t sum = std::uint32_t(std::min(a[2 * x], white)) + std::min(a[2 * x + 1], white) +
                                  std::min(b[2 * x], white) + std::min(b[2 * x + 1], white);
        out[x] = Level(sum, scale);
    }
}

// 8-bit samples of depth 8, the usual planetary capture: the level is the
// four samples' sum over 4, halves up, in integers the compiler keeps in
// vectors. It is the float formula's value: sum * 0.25 + 0.5 is exact in a
// float for every sum up to 1020, and a sample cannot exceed white.
QUORVALE_VECTOR_CLONES void FullByteCells(const std::uint8_t* a, const std::uint8_t* b, int cells, std::uint8_t* out) {
    for (int x = 0; x < cells; ++x)
        out[x] = std::uint8_t((unsigned(a[2 * x]) + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
}

QUORVALE_VECTOR_CLONES void MonoCells(const std::uint8_t* a, const std::uint8_t* b, int cells, std::uint8_t white,
                                      float scale, std::uint8_t* out) {
    if (white == 255) return FullByteCells(a, b, cells, out);
    MonoCellsFrom(0, a, b, cells, white, scale, out);
}

// 16-bit cells, the report's usual case, add each pair of samples with one
// madd where the processor has AVX2.
QUORVALE_VECTOR_CLONES void MonoCells(const std::uint16_t* a, const std::uint16_t* b, int cells, std::uint16_t white,
                                      float scale, std::uint8_t* out) {
    int x = 0;
#ifdef QUORVALE_AVX2_MONO_CELLS
    if (ProcessorHasAvx2()) x = int(cells_avx2::MonoCells(a, b, std::size_t(cells), white, scale, out));
#endif
    MonoCellsFrom(x, a, b, cells, white, scale, out);
}

template <typename Sample>
void WeightedCells(const Sample* const* rows, int cell, int samplesPerCell, const CellWeights& w, int cells,
                   Sample white, float scale, std::uint8_t* out) {
    for (int x = 0; x < cells; ++x) {
        std::uint32_t sum = 0;
        for (int r = 0; r < cell; ++r) {
            const Sample* s = rows[r] + std::size_t(x) * std::size_t(samplesPerCell);
            for (int i = 0; i < samplesPerCell; ++i)
                sum += w.Row[std::size_t(r)][std::size_t(i)] * std::min(s[i], white);
        }
        out[x] = Level(sum, scale);
    }
}

// Whether a row has detail: enough samples that differ from the same
// channel's sample of the pixel before.
template <typename Sample>
bool HasDetail(const Sample* row, std::size_t samples, std::size_t stride) {
    int changes = 0;
    for (std::size_t i = stride; i < samples; ++i)
        if (row[i] != row[i - stride] && ++changes >= kRowDetailChanges) return true;
    return false;
}

// Counts the rows of a band that repeat the one above; `previous` holds the
// row above the band (empty for the frame's first band) and is left holding
// the band's last row. memcmp stops at the first sample that differs, which
// in a row of noise is one of the first.
template <typename Sample>
void CountRepeats(const Sample* band, int firstRow, int rows, std::size_t samplesPerRow, std::size_t stride,
                  std::vector<Sample>& previous, RowRepeats& repeats) {
    const std::size_t rowBytes = samplesPerRow * sizeof(Sample);
    for (int r = 0; r < rows; ++r) {
        const Sample* row = band + std::size_t(r) * samplesPerRow;
        const Sample* above = r > 0 ? row - samplesPerRow : previous.empty() ? nullptr : previous.data();
        if (above && std::memcmp(row, above, rowBytes) == 0 && HasDetail(row, samplesPerRow, stride)) {
            if (repeats.Rows++ == 0) repeats.First = firstRow + r;
        }
    }
    if (rows > 0)
        previous.assign(band + std::size_t(rows - 1) * samplesPerRow, band + std::size_t(rows) * samplesPerRow);
}

template <typename Sample>
void ReadCells(SerFrameBytes& bytes, const SerHeader& header, CellPlane& plane, RowRepeats* repeats) {
    const int cell = plane.Cell;
    const CellWeights weights = WeightsOf(header, cell);
    const std::uint32_t maximum = (std::uint32_t(1) << header.PixelDepth) - 1;
    const auto white = Sample(std::min<std::uint32_t>(maximum, std::numeric_limits<Sample>::max()));
    const float scale = 255.0f / (float(weights.Total) * float(maximum));
    const bool mono = cell == 2 && weights.Total == 4;

    const std::size_t samplesPerRow = std::size_t(header.Width) * std::size_t(header.SamplesPerPixel());
    const std::size_t rowBytes = samplesPerRow * sizeof(Sample);
    // Bands of whole cell rows of about 4 x kSerBandBytes: a report reads a
    // hundred frames of each capture, and on a virtual machine the system
    // calls of smaller bands cost more than the cache the bigger ones miss.
    const int frameRows = plane.Height * cell;
    const int rowsPerBand =
        std::clamp(int(4 * kSerBandBytes / rowBytes) / cell * cell, cell, std::max(cell, frameRows));
    const auto band = std::make_unique_for_overwrite<Sample[]>(std::size_t(rowsPerBand) * samplesPerRow);
    const int samplesPerCell = cell * header.SamplesPerPixel();
    std::vector<Sample> previous;

    for (int y = 0, bandStart = 0, bandEnd = 0; y < plane.Height; ++y) {
        const int row = y * cell;
        if (row >= bandEnd) {
            bandStart = row;
            bandEnd = std::min(frameRows, row + rowsPerBand);
            bytes.Read(reinterpret_cast<unsigned char*>(band.get()), std::uint64_t(row) * rowBytes,
                       std::size_t(bandEnd - bandStart) * rowBytes);
            if (repeats)
                CountRepeats(band.get(), bandStart, bandEnd - bandStart, samplesPerRow,
                             std::size_t(header.SamplesPerPixel()), previous, *repeats);
        }
        const Sample* rows[2];
        for (int r = 0; r < cell; ++r) rows[r] = band.get() + std::size_t(row + r - bandStart) * samplesPerRow;
        std::uint8_t* out = plane.Levels.data() + std::size_t(y) * std::size_t(plane.Width);
        if (mono)
            MonoCells(rows[0], rows[1], plane.Width, white, scale, out);
        else
            WeightedCells(rows, cell, samplesPerCell, weights, plane.Width, white, scale, out);
    }
}

}  // namespace

namespace {

void ReadPlane(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& plane, RowRepeats* repeats) {
    CheckSerFramePixels(file.Path(), header);
    if (header.Width < 1 || header.Height < 1) throw std::invalid_argument("a frame without pixels");
    plane.Cell = header.Width >= 2 && header.Height >= 2 ? 2 : 1;
    plane.Width = header.Width / plane.Cell;
    plane.Height = header.Height / plane.Cell;
    try {
        plane.Levels.resize(std::size_t(plane.Width) * std::size_t(plane.Height));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(ExtractFileName(file.Path()) + ": not enough memory for a frame of " +
                                 std::to_string(header.Width) + " x " + std::to_string(header.Height) + " pixels");
    }
    if (header.PixelDepth < 1 || header.PixelDepth > 16) {  // no layout to read: black, as decoded
        std::fill(plane.Levels.begin(), plane.Levels.end(), std::uint8_t(0));
        return;
    }
    SerFrameBytes bytes(file, header, index);
    if (header.BytesPerSample() == 1)
        ReadCells<std::uint8_t>(bytes, header, plane, repeats);
    else
        ReadCells<std::uint16_t>(bytes, header, plane, repeats);
}

}  // namespace

void ReadCellLuminance(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& plane) {
    ReadPlane(file, header, index, plane, nullptr);
}

void ReadCellLuminance(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& plane,
                       RowRepeats& repeats) {
    repeats = {};
    ReadPlane(file, header, index, plane, &repeats);
}

}  // namespace quorvale
