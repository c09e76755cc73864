// The gray smoothing wavefront in 32-byte vectors. This file alone is
// compiled for AVX2 and is only called when the processor has it, so it
// includes nothing but the wavefront template and the intrinsics: no inline
// function of a shared header may be compiled here for AVX2 and then picked
// by the linker for code that runs anywhere.

#include <immintrin.h>

#include "ser/SmoothingWavefront.h"

namespace quorvale::wavefront {
namespace {

struct Vectors32 {
    using V = std::uint16_t __attribute__((vector_size(32)));
    static constexpr int kTile = 32;

    // alignr works within each 16-byte half; the lane that crosses between
    // the halves comes from a copy with the halves moved by one.
    static V FromLaneBelow(V v) {
        const auto x = __m256i(v);
        return V(_mm256_alignr_epi8(x, _mm256_permute2x128_si256(x, x, 0x08), 14));
    }
    static V FromLaneAbove(V v) {
        const auto x = __m256i(v);
        return V(_mm256_alignr_epi8(_mm256_permute2x128_si256(x, x, 0x81), x, 2));
    }
    static V Mask(unsigned bits) {
        V v{};
        for (int r = 0; r < kLanes; ++r) v[r] = bits >> r & 1 ? 0xFFFF : 0;
        return v;
    }

    // Interleaving row i with row i + 8 rotates the bits of (row, column) by
    // one; four rounds swap them, in each 16-byte half on its own: the first
    // 16 steps in the low halves, the next 16 in the high ones.
    static void Transpose(__m256i (&m)[16]) {
#pragma GCC unroll 4
        for (int round = 0; round < 4; ++round) {
            __m256i t[16];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                t[2 * i] = _mm256_unpacklo_epi8(m[i], m[i + 8]);
                t[2 * i + 1] = _mm256_unpackhi_epi8(m[i], m[i + 8]);
            }
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) m[i] = t[i];
        }
    }
    static void LoadTile(V* steps, std::uint8_t* const* lanes, int s0) {
        __m256i m[16];
#pragma GCC unroll 16
        for (int r = 0; r < kLanes; ++r)
            m[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[r] + s0 - 2 * r));
        Transpose(m);
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            steps[j] = V(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(m[j])));
            steps[16 + j] = V(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(m[j], 1)));
        }
    }
    static void StoreTile(const V* steps, std::uint8_t* const* lanes, int count, int s0) {
        __m256i m[16];
        // packus interleaves the two inputs by 8 lanes; the permutation puts
        // step j in the low half and step 16 + j in the high one.
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            m[j] = _mm256_permute4x64_epi64(_mm256_packus_epi16(__m256i(steps[j]), __m256i(steps[16 + j])), 0xD8);
        Transpose(m);
        for (int r = 1; r <= count; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[r] + s0 - 2 * r), m[r]);
    }
};

}  // namespace

void SmoothBandAvx2(std::uint8_t* const* lanes, int count, int width) {
    Band<Vectors32>::Run(lanes, count, width);
}

}  // namespace quorvale::wavefront
