#include "ser/SampleScale.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/VectorClones.h"
#ifdef QUORVALE_AVX2_FINE_SAMPLES
#include "ser/FineSamplesAvx2.h"
#endif

namespace quorvale {
namespace {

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

template <typename Sample>
inline void SplitEach(const Sample* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd) {
    for (std::size_t i = 0; i < pairs; ++i) {
        even[i] = Fine(s[2 * i], k);
        odd[i] = Fine(s[2 * i + 1], k);
    }
}

}  // namespace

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
// through it (a report samples a hundred frames a capture).
const std::vector<std::uint8_t>& ByteTable(std::size_t entries, std::uint32_t white) {
    thread_local std::vector<std::uint8_t> table;
    thread_local std::uint32_t tableWhite = 0;
    if (table.size() != entries || tableWhite != white) {
        table = MakeByteTable(entries, white);
        tableWhite = white;
    }
    return table;
}

}  // namespace quorvale
