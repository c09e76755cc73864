// This file alone is compiled for AVX2 and is only called when the processor
// has it, so it includes nothing but its own header and the intrinsics: no
// inline function of a shared header may be compiled here for AVX2 and then
// picked by the linker for code that runs anywhere.

#include "report/MonoCellsAvx2.h"

#include <immintrin.h>

namespace quorvale::cells_avx2 {
namespace {

// The sums of 8 cells: madd adds neighbouring words, but as signed ones, so
// the samples are first moved down by 2^15 (the top bit flipped) and the
// four 2^15 put back after.
inline __m256i CellSums(const std::uint16_t* top, const std::uint16_t* bottom, __m256i white) {
    const __m256i flip = _mm256_set1_epi16(short(0x8000));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i a = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), white);
    const __m256i b = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)), white);
    const __m256i pairs = _mm256_add_epi32(_mm256_madd_epi16(_mm256_xor_si256(a, flip), ones),
                                           _mm256_madd_epi16(_mm256_xor_si256(b, flip), ones));
    return _mm256_add_epi32(pairs, _mm256_set1_epi32(4 << 15));
}

// The levels of 8 sums, as the scalar code makes them.
inline __m256i Levels(__m256i sums, __m256 scale) {
    const __m256 level = _mm256_min_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sums), scale), _mm256_set1_ps(0.5f)), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(level);
}

}  // namespace

std::size_t MonoCells(const std::uint16_t* top, const std::uint16_t* bottom, std::size_t cells, std::uint16_t white,
                      float scale, std::uint8_t* out) {
    const __m256i whites = _mm256_set1_epi16(short(white));
    const __m256 scales = _mm256_set1_ps(scale);
    std::size_t x = 0;
    for (; x + 32 <= cells; x += 32) {
        __m256i levels[4];
        for (std::size_t k = 0; k < 4; ++k)
            levels[k] = Levels(CellSums(top + 2 * x + 16 * k, bottom + 2 * x + 16 * k, whites), scales);
        // The packs work within 16-byte halves; the permute puts the
        // groups of four back in order.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(levels[0], levels[1]), _mm256_packus_epi32(levels[2], levels[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    return x;
}

}  // namespace quorvale::cells_avx2
