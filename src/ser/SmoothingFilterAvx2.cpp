// The gray smoothing wavefront in 32-byte vectors. This file alone is
// compiled for AVX2 and is only called when the processor has it, so it
// includes nothing but the wavefront template and the intrinsics: no inline
// function of a shared header may be compiled here for AVX2 and then picked
// by the linker for code that runs anywhere.

#include <immintrin.h>

#include "ser/SmoothingWavefront.h"

namespace quorvale::wavefront {
namespace {

// 32 lanes as two registers of 16: a band of 30 rows, so that a step has
// enough independent work to hide the latency of the chain between steps.
struct Vectors32 {
    using H = std::uint16_t __attribute__((vector_size(32)));
    struct V {
        H a, b;  // lanes 0-15, 16-31
        friend V operator+(V x, V y) { return {x.a + y.a, x.b + y.b}; }
        friend V operator+(V x, int k) { return {x.a + std::uint16_t(k), x.b + std::uint16_t(k)}; }
        friend V operator*(int k, V x) { return {std::uint16_t(k) * x.a, std::uint16_t(k) * x.b}; }
        friend V operator&(V x, V y) { return {x.a & y.a, x.b & y.b}; }
        friend V operator&(V x, int k) { return {x.a & std::uint16_t(k), x.b & std::uint16_t(k)}; }
        friend V operator|(V x, V y) { return {x.a | y.a, x.b | y.b}; }
        friend V operator~(V x) { return {~x.a, ~x.b}; }
        friend V operator>>(V x, int k) { return {x.a >> k, x.b >> k}; }
        friend V operator==(V x, int k) { return {H(x.a == std::uint16_t(k)), H(x.b == std::uint16_t(k))}; }
    };
    static constexpr int kLanes = kAvx2Lanes;
    static constexpr int kTile = 32;
    static_assert(kLanes == 32);

    // alignr works within each 16-byte half; the lane that crosses between
    // halves, or registers, comes from a copy moved by one half.
    static V FromLaneBelow(V v) {
        const auto a = __m256i(v.a), b = __m256i(v.b);
        return {H(_mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 14)),
                H(_mm256_alignr_epi8(b, _mm256_permute2x128_si256(a, b, 0x21), 14))};
    }
    static V FromLaneAbove(V v) {
        const auto a = __m256i(v.a), b = __m256i(v.b);
        return {H(_mm256_alignr_epi8(_mm256_permute2x128_si256(a, b, 0x21), a, 2)),
                H(_mm256_alignr_epi8(_mm256_permute2x128_si256(b, b, 0x81), b, 2))};
    }
    static V Mask(unsigned bits) {
        V v{};
        for (int r = 0; r < 16; ++r) {
            v.a[r] = bits >> r & 1 ? 0xFFFF : 0;
            v.b[r] = bits >> (r + 16) & 1 ? 0xFFFF : 0;
        }
        return v;
    }

    // The first 16 steps in the low halves, the next 16 in the high ones.
    static void Transpose(__m256i (&m)[16]) {
        TransposeBytes(
            m, [](__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); },
            [](__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); });
    }
    // 32 steps of lanes first ... first + 15, as 16 registers of bytes.
    static void Load(__m256i (&m)[16], std::uint8_t* const* lanes, int first, int s0) {
#pragma GCC unroll 16
        for (int r = 0; r < 16; ++r)
            m[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[first + r] + s0 - 2 * (first + r)));
        Transpose(m);
    }
    static void LoadTile(V* steps, std::uint8_t* const* lanes, int s0) {
        __m256i a[16], b[16];
        Load(a, lanes, 0, s0);
        Load(b, lanes, 16, s0);
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            steps[j] = {H(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(a[j]))),
                        H(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(b[j])))};
            steps[16 + j] = {H(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(a[j], 1))),
                             H(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(b[j], 1)))};
        }
    }
    // packus interleaves its two inputs by 8 lanes; the permutation puts
    // step j in the low half and step 16 + j in the high one.
    static __m256i Pack(H first, H second) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(__m256i(first), __m256i(second)), 0xD8);
    }
    static void StoreTile(const V* steps, std::uint8_t* const* lanes, int count, int s0) {
        __m256i a[16], b[16];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            a[j] = Pack(steps[j].a, steps[16 + j].a);
            b[j] = Pack(steps[j].b, steps[16 + j].b);
        }
        Transpose(a);
        Transpose(b);
        for (int r = 1; r <= count; ++r)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[r] + s0 - 2 * r), r < 16 ? a[r] : b[r - 16]);
    }
};

}  // namespace

void SmoothBandAvx2(std::uint8_t* const* lanes, int count, int width) {
    Band<Vectors32>::Run(lanes, count, width);
}

}  // namespace quorvale::wavefront
