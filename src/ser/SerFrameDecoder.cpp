#include "ser/SerFrameDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/ImageDecoder.h"
#ifdef QUORVALE_AVX2_FINE_SAMPLES
#include "ser/FineSamplesAvx2.h"
#endif
#include "ser/SerSamples.h"

namespace quorvale {
namespace {

// ---- Samples to 8 bits ------------------------------------------------------

// Samples map to 8 bits as round(v * 255 / white), halves up, white being
// 2^depth - 1 or, stretched, the frame's brightest sample. The demosaic works
// on samples scaled to 8 bits with 2 bits of fraction, fine(v) =
// floor(v * 255 * 4 / white): truncating there and rounding once at the end
// gives a pixel's own sample exactly the value the tables of mono and RGB
// frames give, since floor((floor(4x) + 2) / 4) = floor(x + 1/2). With 2
// bits every kernel's sum at 16 times fine scale lies within -12240 ...
// 28560, so the kernels are made in 16-bit arithmetic, twice as many pixels
// to a vector as in 32 bits; it wraps, and only the final sum need fit.
constexpr int kFineBits = 2;
constexpr std::int32_t kFineWhite = 255 << kFineBits;

// Everything a sample (a byte, or a word in this machine's order) can be,
// mapped; samples above `white` are white, and with `white` 0 (a stretched
// black frame) everything is black.
std::vector<std::uint8_t> MakeByteTable(std::size_t entries, std::uint32_t white) {
    std::vector<std::uint8_t> table(entries, 0);
    if (white == 0) return table;
    // (510 v + white) / (2 white) one v after another, as quotient q and
    // remainder r, without a division each: a stretched frame has a white of
    // its own and makes its table anew.
    const std::uint64_t divisor = 2 * std::uint64_t(white);
    std::uint64_t q = 0, r = white;
    for (std::uint64_t v = 0; v < std::min<std::uint64_t>(entries, white); ++v) {
        table[v] = std::uint8_t(q);
        for (r += 510; r >= divisor; r -= divisor) ++q;
    }
    std::fill(table.begin() + std::ptrdiff_t(std::min<std::uint64_t>(entries, white)), table.end(), std::uint8_t(255));
    return table;
}

// fine(v) = min(floor(v * kFineWhite / white), kFineWhite), as multiplies
// and shifts that vectorise where a table lookup would not. With shift S =
// 16 + bit_width(white) and multiplier M = ceil(kFineWhite * 2^S / white),
// M / 2^S exceeds kFineWhite / white by less than 2^-S < 1 / (65536 white);
// so for any sample v < 65536 the product lies less than 1 / white above the
// true quotient, whose fraction is a multiple of 1 / white, and both have
// the same floor. M < 2^28 is split at bit 16 so that every product fits 32
// bits: floor(v M / 2^S) = (v Mhigh + floor(v Mlow / 2^16)) >> (S - 16).
//
// Some whites of a depth, 16 bits' 65535 among them, also have a multiplier
// below 2^16 that is exact for every sample up to white (found by trying
// them all, once for each depth); then fine(v) = floor(v Mlow / 2^16) >>
// Shift in 16-bit lanes.
struct FineScale {
    std::uint32_t High = 0, Low = 0;
    int Shift = 0;  // S - 16
    bool Narrow = false;
};

inline std::int16_t Fine(std::uint32_t v, FineScale k) {
    const std::uint32_t q = (v * k.High + (v * k.Low >> 16)) >> k.Shift;
    return std::int16_t(std::min(q, std::uint32_t(kFineWhite)));
}

inline std::int16_t NarrowFine(std::uint16_t v, std::uint16_t low, int shift) {
    const auto q = std::uint16_t(std::uint16_t((std::uint32_t(v) * low) >> 16) >> shift);
    return std::int16_t(std::min(q, std::uint16_t(kFineWhite)));
}

std::optional<FineScale> NarrowScaleFor(std::uint32_t white) {
    for (int shift = 0; shift < 16; ++shift) {
        const std::uint64_t m = ((std::uint64_t(kFineWhite) << (16 + shift)) + white - 1) / white;
        if (m > 0xFFFF) break;
        // floor(v * kFineWhite / white) as q, remainder r, one v after another.
        std::uint32_t q = 0, r = 0;
        bool exact = true;
        for (std::uint32_t v = 0; v <= white && exact; ++v) {
            exact = q == ((v * m >> 16) >> shift);
            for (r += kFineWhite; r >= white; r -= white) ++q;
        }
        if (exact) return FineScale{0, std::uint32_t(m), shift, true};
    }
    return std::nullopt;
}

FineScale FineScaleFor(std::uint32_t white) {
    if (white == 0) return {};  // a stretched black frame: all black
    const int shift = std::bit_width(white);
    const std::uint64_t m = ((std::uint64_t(kFineWhite) << (16 + shift)) + white - 1) / white;
    return {std::uint32_t(m >> 16), std::uint32_t(m & 0xFFFF), shift};
}

// The scale of a depth's own white, 2^depth - 1.
FineScale DepthScale(int depth) {
    thread_local std::array<std::optional<FineScale>, 17> scales;
    std::optional<FineScale>& scale = scales[std::size_t(depth)];
    if (!scale) {
        const std::uint32_t white = (std::uint32_t(1) << depth) - 1;
        scale = NarrowScaleFor(white).value_or(FineScaleFor(white));
    }
    return *scale;
}

// Samples 0, 2, 4, ... into `even` and 1, 3, 5, ... into `odd`, as fine values.
template <typename Sample>
inline void SplitEach(const Sample* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd) {
    for (std::size_t i = 0; i < pairs; ++i) {
        even[i] = Fine(s[2 * i], k);
        odd[i] = Fine(s[2 * i + 1], k);
    }
}

QUORVALE_VECTOR_CLONES
void SplitFine(const std::uint8_t* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd) {
    SplitEach(s, pairs, k, even, odd);
}

QUORVALE_VECTOR_CLONES
void SplitFine(const std::uint16_t* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd) {
    if (!k.Narrow) return SplitEach(s, pairs, k, even, odd);
    const auto low = std::uint16_t(k.Low);
    std::size_t i = 0;
#ifdef QUORVALE_AVX2_FINE_SAMPLES
    if (ProcessorHasAvx2()) i = fine_avx2::SplitNarrow(s, pairs, low, k.Shift, kFineWhite, even, odd);
#endif
    for (; i < pairs; ++i) {
        even[i] = NarrowFine(s[2 * i], low, k.Shift);
        odd[i] = NarrowFine(s[2 * i + 1], low, k.Shift);
    }
}

// A 16-bit table takes about as long to make as a 0.1-megapixel frame to map
// through it: a thread that decodes frame after frame of one capture (a
// report samples a hundred) makes it once.
const std::vector<std::uint8_t>& ByteTable(std::size_t entries, std::uint32_t white) {
    thread_local std::vector<std::uint8_t> table;
    thread_local std::uint32_t tableWhite = 0;
    if (table.size() != entries || tableWhite != white) {
        table = MakeByteTable(entries, white);
        tableWhite = white;
    }
    return table;
}

// ---- Rows of the frame --------------------------------------------------------

// The frame's rows in order, read in bands of whole rows of about
// kSerBandBytes (one row when a row is larger).
class FrameRows {
public:
    FrameRows(SerFrameBytes& bytes, std::size_t rowBytes, int height)
        : bytes_(bytes),
          rowBytes_(rowBytes),
          height_(height),
          rowsPerBand_(int(std::clamp<std::size_t>(kSerBandBytes / rowBytes, 1, std::size_t(height)))),
          // Words, so that 16-bit samples can be read in place.
          buffer_(std::make_unique_for_overwrite<std::uint16_t[]>((std::size_t(rowsPerBand_) * rowBytes + 1) / 2)) {}

    // The next row's bytes.
    const void* Next() {
        if (next_ == bandEnd_) {
            bandStart_ = next_;
            bandEnd_ = std::min(height_, next_ + rowsPerBand_);
            bytes_.Read(reinterpret_cast<unsigned char*>(buffer_.get()), std::uint64_t(next_) * rowBytes_,
                        std::size_t(bandEnd_ - bandStart_) * rowBytes_);
        }
        return reinterpret_cast<const unsigned char*>(buffer_.get()) + std::size_t(next_++ - bandStart_) * rowBytes_;
    }

private:
    SerFrameBytes& bytes_;
    std::size_t rowBytes_;
    int height_;
    int rowsPerBand_;
    std::unique_ptr<std::uint16_t[]> buffer_;
    int next_ = 0, bandStart_ = 0, bandEnd_ = 0;
};

QUORVALE_VECTOR_CLONES
std::uint32_t MaxOf(const std::uint8_t* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) max = p[i] > max ? p[i] : max;
    return max;
}

QUORVALE_VECTOR_CLONES
std::uint32_t MaxOf(const std::uint16_t* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) max = p[i] > max ? p[i] : max;
    return max;
}

// How one frame lies in the file.
struct Layout {
    int Width = 0;
    int Height = 0;
    int BytesPerSample = 1;
    std::size_t SamplesPerRow = 0;
    std::size_t RowBytes() const { return SamplesPerRow * std::size_t(BytesPerSample); }
    // Row y and every row after it lie past the end of the file, as far as
    // the reads so far have seen: they are black, with nothing to read.
    bool PastEnd(const SerFrameBytes& bytes, int y) const { return std::uint64_t(y) * RowBytes() >= bytes.End(); }
};

std::uint32_t BrightestSample(SerFrameBytes& bytes, const Layout& f) {
    FrameRows rows(bytes, f.RowBytes(), f.Height);
    std::uint32_t max = 0;
    for (int y = 0; y < f.Height && !f.PastEnd(bytes, y); ++y) {
        const void* row = rows.Next();
        max = f.BytesPerSample == 1 ? MaxOf(static_cast<const std::uint8_t*>(row), f.SamplesPerRow, max)
                                    : MaxOf(static_cast<const std::uint16_t*>(row), f.SamplesPerRow, max);
    }
    return max;
}

// ---- Where the picture goes -----------------------------------------------------

// Rows are made as gray bytes or as 0x00RRGGBB words, then handed on.
class BitmapTarget {
public:
    BitmapTarget(TBitmap32& bitmap, int width) : bitmap_(bitmap), gray_(std::size_t(width)) {}
    std::uint8_t* GrayRow(int) { return gray_.data(); }
    void GrayDone(int y) {
        TColor32* out = bitmap_.ScanLine(y);
        for (std::size_t x = 0; x < gray_.size(); ++x) out[x] = TColor32(gray_[x]) * 0x00010101u;  // alpha 0
    }
    std::uint32_t* ColourRow(int y) { return bitmap_.ScanLine(y); }
    void ColourDone(int) {}

private:
    TBitmap32& bitmap_;
    std::vector<std::uint8_t> gray_;
};

class ImageTarget {
public:
    explicit ImageTarget(FrameImage& image) : image_(image) {
        if (image.Channels == 3) colour_.resize(std::size_t(image.Width));
    }
    std::uint8_t* GrayRow(int y) { return image_.Samples.data() + std::size_t(y) * std::size_t(image_.Width); }
    void GrayDone(int) {}
    std::uint32_t* ColourRow(int) { return colour_.data(); }
    void ColourDone(int y) {
        std::uint8_t* out = image_.Samples.data() + std::size_t(y) * std::size_t(image_.Width) * 3;
        for (std::size_t x = 0; x < colour_.size(); ++x) {
            const std::uint32_t p = colour_[x];
            out[3 * x] = std::uint8_t(p >> 16);
            out[3 * x + 1] = std::uint8_t(p >> 8);
            out[3 * x + 2] = std::uint8_t(p);
        }
    }

private:
    FrameImage& image_;
    std::vector<std::uint32_t> colour_;
};

class SinkTarget {
public:
    SinkTarget(FrameRowSink& sink, int width, int channels) : sink_(sink) {
        if (channels == 3)
            colour_.resize(std::size_t(width));
        else
            gray_.resize(std::size_t(width));
    }
    std::uint8_t* GrayRow(int) { return gray_.data(); }
    void GrayDone(int) { sink_.GrayRow(gray_.data()); }
    std::uint32_t* ColourRow(int) { return colour_.data(); }
    void ColourDone(int) { sink_.ColourRow(colour_.data()); }

private:
    FrameRowSink& sink_;
    std::vector<std::uint8_t> gray_;
    std::vector<std::uint32_t> colour_;
};

// ---- Mono and RGB -------------------------------------------------------------

template <typename Target>
void BlackRow(Target& target, int y, int width, bool colour) {
    if (colour) {
        std::fill_n(target.ColourRow(y), width, 0u);
        target.ColourDone(y);
    } else {
        std::fill_n(target.GrayRow(y), width, std::uint8_t(0));
        target.GrayDone(y);
    }
}

template <typename Sample, typename Target>
void DecodeMono(FrameRows& rows, const SerFrameBytes& bytes, const Layout& f, const std::vector<std::uint8_t>& table,
                Target& target) {
    for (int y = 0; y < f.Height; ++y) {
        if (f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, false);
            continue;
        }
        const auto* s = static_cast<const Sample*>(rows.Next());
        std::uint8_t* out = target.GrayRow(y);
        const std::uint8_t* map = table.data();  // not reloaded after each store
        for (std::size_t x = 0; x < f.SamplesPerRow; ++x) out[x] = map[s[x]];
        target.GrayDone(y);
    }
}

template <typename Sample, typename Target>
void DecodeRgb(FrameRows& rows, const SerFrameBytes& bytes, const Layout& f, const std::vector<std::uint8_t>& table,
               bool bgr, Target& target) {
    const std::size_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    for (int y = 0; y < f.Height; ++y) {
        if (f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, true);
            continue;
        }
        const auto* s = static_cast<const Sample*>(rows.Next());
        std::uint32_t* out = target.ColourRow(y);
        const std::uint8_t* map = table.data();
        for (std::size_t x = 0; x < std::size_t(f.Width); ++x)
            out[x] =
                std::uint32_t(map[s[3 * x + red]]) << 16 | std::uint32_t(map[s[3 * x + 1]]) << 8 | map[s[3 * x + blue]];
        target.ColourDone(y);
    }
}

// ---- Bayer ----------------------------------------------------------------------

// Mirrors an index into [0, n) without repeating the edge (-1 -> 1, n -> n - 2),
// which keeps its parity and so the colour of a Bayer pattern's site.
int Reflect(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// The rows around the one being made, as fine samples, each split into the
// samples of its even and of its odd columns so that every neighbour the
// kernels use lies at a fixed distance in memory. Each plane has one mirrored
// sample before index 0 and one after its last.
class MosaicRows {
public:
    MosaicRows(int width, int height)
        : width_(width),
          evenCount_((width + 1) / 2),
          oddCount_(width / 2),
          stride_(std::size_t(evenCount_) + 2),
          slots_(std::min(height, 5)),
          planes_(2 * stride_ * std::size_t(slots_)) {}

    int EvenCount() const { return evenCount_; }
    int OddCount() const { return oddCount_; }
    // Index 0 is column 0 (even) or column 1 (odd) of `row`; index -1 exists.
    const std::int16_t* Even(int row) const { return planes_.data() + Slot(row) + 1; }
    const std::int16_t* Odd(int row) const { return planes_.data() + Slot(row) + stride_ + 1; }

    template <typename Sample>
    void Load(int row, const Sample* s, FineScale fine) {
        std::int16_t* even = planes_.data() + Slot(row) + 1;
        std::int16_t* odd = even + stride_;
        SplitFine(s, std::size_t(oddCount_), fine, even, odd);
        if (evenCount_ > oddCount_) even[oddCount_] = Fine(s[width_ - 1], fine);
        even[-1] = even[Reflect(-2, width_) / 2];
        even[evenCount_] = even[Reflect(2 * evenCount_, width_) / 2];
        odd[-1] = odd[Reflect(-1, width_) / 2];
        odd[oddCount_] = odd[Reflect(2 * oddCount_ + 1, width_) / 2];
    }

private:
    // Rows at most 4 apart never share a slot.
    std::size_t Slot(int row) const { return std::size_t(row % slots_) * 2 * stride_; }

    int width_;
    int evenCount_, oddCount_;
    std::size_t stride_;
    int slots_;
    std::vector<std::int16_t> planes_;
};

// The five rows around a pixel: `same` holds the plane of the pixel's own
// column parity in rows y-2 ... y+2, indexed so that [i] is the pixel and
// [i -/+ 1] its neighbours two columns away; `other` the planes of the other
// parity, indexed so that [i - 1] and [i] are its left and right neighbours.
struct Neighbourhood {
    const std::int16_t* same[5];
    const std::int16_t* other[5];
};

// One channel from a kernel's sum at 16 times fine scale, made in 16 bits
// (see kFineBits): rounded to 8 bits, kept in 16 so that the vectors stay
// 16 pixels wide until the pixel is put together.
inline std::int16_t To8(std::int32_t sum) {
    const auto v = std::int16_t(std::int16_t(sum + (8 << kFineBits)) >> (4 + kFineBits));
    return v < 0 ? std::int16_t(0) : v > 255 ? std::int16_t(255) : v;
}

// A pixel from the colour of the row's red or blue sites (`own`), green and
// the other of red and blue; `RedRow` says which the row has.
template <bool RedRow>
inline std::uint32_t Pixel(std::int16_t own, std::int16_t green, std::int16_t across) {
    const std::int16_t red = RedRow ? own : across, blue = RedRow ? across : own;
    return std::uint32_t(std::uint16_t(blue | green << 8)) | std::uint32_t(std::uint16_t(red)) << 16;
}

// Malvar-He-Cutler, every kernel times 16 so that its weights are whole:
//   green at red or blue   8c + 4(h1 + v1) - 2(h2 + v2)
//   red at blue (and blue at red)   12c + 4d - 3(h2 + v2)
//   at green, the colour of the row's neighbours   10c + 8h1 - 2h2 - 2d + v2,
//   and of the column's neighbours   10c + 8v1 - 2v2 - 2d + h2,
// with c the pixel's own sample, h1/v1 the sums of its horizontal/vertical
// neighbours, h2/v2 of those two away, d of its four diagonal neighbours.
struct Sums {
    std::int16_t c, h1, v1, h2, v2, d;
};

inline Sums SumsAt(const Neighbourhood& n, std::ptrdiff_t i) {
    return {n.same[2][i],
            std::int16_t(n.other[2][i - 1] + n.other[2][i]),
            std::int16_t(n.same[1][i] + n.same[3][i]),
            std::int16_t(n.same[2][i - 1] + n.same[2][i + 1]),
            std::int16_t(n.same[0][i] + n.same[4][i]),
            std::int16_t(n.other[1][i - 1] + n.other[1][i] + n.other[3][i - 1] + n.other[3][i])};
}

template <bool RedRow>
inline std::uint32_t RedOrBlueSite(const Neighbourhood& n, std::ptrdiff_t i) {
    const auto [c, h1, v1, h2, v2, d] = SumsAt(n, i);
    return Pixel<RedRow>(To8(16 * c), To8(8 * c + 4 * (h1 + v1) - 2 * (h2 + v2)), To8(12 * c + 4 * d - 3 * (h2 + v2)));
}

template <bool RedRow>
inline std::uint32_t GreenSite(const Neighbourhood& n, std::ptrdiff_t i) {
    const auto [c, h1, v1, h2, v2, d] = SumsAt(n, i);
    return Pixel<RedRow>(To8(10 * c + 8 * h1 - 2 * h2 - 2 * d + v2), To8(16 * c),
                         To8(10 * c + 8 * v1 - 2 * v2 - 2 * d + h2));
}

template <bool EvenGreen, bool RedRow>
inline std::uint32_t Site(const Neighbourhood& n, std::ptrdiff_t i) {
    return EvenGreen ? GreenSite<RedRow>(n, i) : RedOrBlueSite<RedRow>(n, i);
}

// Even columns from `even`, odd ones from `odd`, stored interleaved in one
// loop so that the compiler can keep it in vectors; a last even column of
// its own.
template <bool EvenGreen, bool RedRow>
inline void DemosaicSites(const Neighbourhood& even, const Neighbourhood& odd, std::ptrdiff_t pairs, bool lastEven,
                          std::uint32_t* out) {
    // Signed indices: index -1 is the mirrored sample before each plane.
    for (std::ptrdiff_t i = 0; i < pairs; ++i) {
        out[2 * i] = Site<EvenGreen, RedRow>(even, i);
        out[2 * i + 1] = Site<!EvenGreen, RedRow>(odd, i);
    }
    if (lastEven) out[2 * pairs] = Site<EvenGreen, RedRow>(even, pairs);
}

QUORVALE_VECTOR_CLONES
void DemosaicRow(const Neighbourhood& even, const Neighbourhood& odd, std::ptrdiff_t pairs, bool lastEven,
                 bool evenGreen, bool redRow, std::uint32_t* out) {
    if (evenGreen)
        redRow ? DemosaicSites<true, true>(even, odd, pairs, lastEven, out)
               : DemosaicSites<true, false>(even, odd, pairs, lastEven, out);
    else
        redRow ? DemosaicSites<false, true>(even, odd, pairs, lastEven, out)
               : DemosaicSites<false, false>(even, odd, pairs, lastEven, out);
}

struct BayerPhase {
    bool EvenGreen;  // row 0 starts with a green site
    bool RedRow;     // row 0 holds red sites
};

BayerPhase PhaseOf(SerColour colour) {
    switch (colour) {
        case SerColour::BayerGrbg:
            return {true, true};
        case SerColour::BayerGbrg:
            return {true, false};
        case SerColour::BayerBggr:
            return {false, false};
        default:
            return {false, true};  // RGGB
    }
}

template <typename Sample, typename Target>
void DecodeBayer(FrameRows& rows, SerFrameBytes& bytes, const Layout& f, SerColour colour, FineScale fine,
                 Target& target) {
    MosaicRows mosaic(f.Width, f.Height);
    const BayerPhase phase = PhaseOf(colour);
    int loaded = 0;
    for (int y = 0; y < f.Height; ++y) {
        // Row y was read with the rows before it: if it lies past the end of
        // the file, so do the rest, and no more need be read.
        if (y > 0 && f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, true);
            continue;
        }
        for (; loaded < std::min(f.Height, y + 3); ++loaded)
            mosaic.Load(loaded, static_cast<const Sample*>(rows.Next()), fine);
        Neighbourhood even{}, odd{};
        for (int k = 0; k < 5; ++k) {
            const int row = Reflect(y - 2 + k, f.Height);
            even.same[k] = mosaic.Even(row);
            even.other[k] = mosaic.Odd(row);
            odd.same[k] = mosaic.Odd(row);
            odd.other[k] = mosaic.Even(row) + 1;  // column x - 1 of odd column x is even index i
        }
        const bool evenGreen = phase.EvenGreen != (y % 2 == 1);
        const bool redRow = phase.RedRow != (y % 2 == 1);
        std::uint32_t* out = target.ColourRow(y);
        DemosaicRow(even, odd, mosaic.OddCount(), mosaic.EvenCount() > mosaic.OddCount(), evenGreen, redRow, out);
        // A pixel whose sample the file lacks is black, not made up from
        // its neighbours.
        const std::uint64_t present = bytes.End() / std::uint64_t(f.BytesPerSample);
        const std::uint64_t rowStart = std::uint64_t(y) * std::uint64_t(f.Width);
        if (present < rowStart + std::uint64_t(f.Width)) {
            const std::size_t from = present > rowStart ? std::size_t(present - rowStart) : 0;
            std::fill(out + from, out + f.Width, 0u);
        }
        target.ColourDone(y);
    }
}

// ---- The frame ----------------------------------------------------------------------

bool IsBayer(const SerHeader& header) {
    const SerColour c = header.Colour();
    return (c == SerColour::BayerRggb || c == SerColour::BayerGrbg || c == SerColour::BayerGbrg ||
            c == SerColour::BayerBggr) &&
           header.Width >= 2 && header.Height >= 2;
}

template <typename Sample, typename Target>
void DecodeSamples(SerFrameBytes& bytes, const SerHeader& header, const Layout& f, std::uint32_t white, bool stretched,
                   Target& target) {
    const std::size_t entries = std::size_t(1) << (8 * sizeof(Sample));
    FrameRows rows(bytes, f.RowBytes(), f.Height);
    const SerColour colour = header.Colour();
    if (IsBayer(header))
        DecodeBayer<Sample>(rows, bytes, f, colour, stretched ? FineScaleFor(white) : DepthScale(header.PixelDepth),
                            target);
    else if (colour == SerColour::Rgb || colour == SerColour::Bgr)
        DecodeRgb<Sample>(rows, bytes, f, ByteTable(entries, white), colour == SerColour::Bgr, target);
    else
        DecodeMono<Sample>(rows, bytes, f, ByteTable(entries, white), target);
}

template <typename Target>
void Decode(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
            Target& target) {
    Layout f;
    f.Width = header.Width;
    f.Height = header.Height;
    f.BytesPerSample = header.BytesPerSample();
    f.SamplesPerRow = std::size_t(header.Width) * std::size_t(header.SamplesPerPixel());
    const int depth = header.PixelDepth;
    if (depth < 1 || depth > 16) {  // no layout to read: black
        for (int y = 0; y < f.Height; ++y) BlackRow(target, y, f.Width, SerPictureChannels(header) == 3);
        return;
    }
    SerFrameBytes bytes(file, header, index);
    const std::uint32_t white = options.Stretch ? BrightestSample(bytes, f) : (std::uint32_t(1) << depth) - 1;
    if (f.BytesPerSample == 1)
        DecodeSamples<std::uint8_t>(bytes, header, f, white, options.Stretch, target);
    else
        DecodeSamples<std::uint16_t>(bytes, header, f, white, options.Stretch, target);
}

}  // namespace

void CheckSerFramePixels(const std::string& path, std::int32_t width, std::int32_t height) {
    if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) > kMaxImagePixels)
        throw std::runtime_error(path + ": the image is too large (" + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels, more than " + std::to_string(kMaxImagePixels) +
                                 ")");
}

void ThrowNoMemoryForFrame(const std::string& path, std::int32_t width, std::int32_t height) {
    throw std::runtime_error(path + ": not enough memory for a frame of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
}

bool SizeSerFrameBitmap(const std::string& path, int width, int height, TBitmap32& bitmap) {
    if (bitmap.Width() == width && bitmap.Height() == height) return true;
    try {
        bitmap.SetSize(width, height);
    } catch (const std::bad_alloc&) {
        ThrowNoMemoryForFrame(path, width, height);
    }
    return false;
}

int SerPictureChannels(const SerHeader& header) {
    const SerColour c = header.Colour();
    return IsBayer(header) || c == SerColour::Rgb || c == SerColour::Bgr ? 3 : 1;
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    TBitmap32& bitmap) {
    CheckSerFramePixels(file.Path(), header);
    SizeSerFrameBitmap(file.Path(), header.Width, header.Height, bitmap);
    BitmapTarget target(bitmap, header.Width);
    Decode(file, header, index, options, target);
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameImage& image) {
    CheckSerFramePixels(file.Path(), header);
    const int channels = SerPictureChannels(header);
    try {
        image.Samples.resize(std::size_t(header.Width) * std::size_t(header.Height) * std::size_t(channels));
    } catch (const std::bad_alloc&) {
        ThrowNoMemoryForFrame(file.Path(), header.Width, header.Height);
    }
    image.Width = header.Width;
    image.Height = header.Height;
    image.Channels = channels;
    ImageTarget target(image);
    Decode(file, header, index, options, target);
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameRowSink& sink) {
    CheckSerFramePixels(file.Path(), header);
    SinkTarget target(sink, header.Width, SerPictureChannels(header));
    Decode(file, header, index, options, target);
}

}  // namespace quorvale
