#include "ser/BayerDemosaic.h"

#include <algorithm>

#include "platform/VectorClones.h"

namespace quorvale {
namespace {

// Mirrors an index into [0, n) without repeating the edge (-1 -> 1, n -> n - 2),
// which keeps its parity and so the colour of a Bayer pattern's site.
int Reflect(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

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

}  // namespace

// The rows around the one being made, as fine samples, each split into the
// samples of its even and of its odd columns so that every neighbour the
// kernels use lies at a fixed distance in memory. Each plane has one mirrored
// sample before index 0 and one after its last.
BayerDemosaic::BayerDemosaic(int width, int height, SerColour colour)
    : width_(width),
      height_(height),
      evenCount_((width + 1) / 2),
      oddCount_(width / 2),
      stride_(std::size_t(evenCount_) + 2),
      slots_(std::min(height, 5)),
      evenGreen_(colour == SerColour::BayerGrbg || colour == SerColour::BayerGbrg),
      redRow_(colour != SerColour::BayerGbrg && colour != SerColour::BayerBggr),
      planes_(2 * stride_ * std::size_t(slots_)) {}

// Rows at most 4 apart never share a slot.
std::size_t BayerDemosaic::Slot(int row) const {
    return std::size_t(row % slots_) * 2 * stride_;
}
// Index 0 is column 0 (even) or column 1 (odd) of `row`; index -1 exists.
const std::int16_t* BayerDemosaic::Even(int row) const {
    return planes_.data() + Slot(row) + 1;
}
const std::int16_t* BayerDemosaic::Odd(int row) const {
    return planes_.data() + Slot(row) + stride_ + 1;
}

template <typename Sample>
void BayerDemosaic::LoadSamples(int row, const Sample* s, FineScale fine) {
    std::int16_t* even = planes_.data() + Slot(row) + 1;
    std::int16_t* odd = even + stride_;
    SplitFine(s, std::size_t(oddCount_), fine, even, odd);
    if (evenCount_ > oddCount_) even[oddCount_] = Fine(s[width_ - 1], fine);
    even[-1] = even[Reflect(-2, width_) / 2];
    even[evenCount_] = even[Reflect(2 * evenCount_, width_) / 2];
    odd[-1] = odd[Reflect(-1, width_) / 2];
    odd[oddCount_] = odd[Reflect(2 * oddCount_ + 1, width_) / 2];
}

void BayerDemosaic::Load(int row, const std::uint8_t* samples, FineScale fine) {
    LoadSamples(row, samples, fine);
}

void BayerDemosaic::Load(int row, const std::uint16_t* samples, FineScale fine) {
    LoadSamples(row, samples, fine);
}

void BayerDemosaic::MakeRow(int y, std::uint32_t* out) const {
    Neighbourhood even{}, odd{};
    for (int k = 0; k < 5; ++k) {
        const int row = Reflect(y - 2 + k, height_);
        even.same[k] = Even(row);
        even.other[k] = Odd(row);
        odd.same[k] = Odd(row);
        odd.other[k] = Even(row) + 1;  // column x - 1 of odd column x is even index i
    }
    DemosaicRow(even, odd, oddCount_, evenCount_ > oddCount_, evenGreen_ != (y % 2 == 1), redRow_ != (y % 2 == 1), out);
}

}  // namespace quorvale
