// This file alone is compiled for AVX2 and is only called when the processor
// has it, so it includes nothing but its own header and the intrinsics: no
// inline function of a shared header may be compiled here for AVX2 and then
// picked by the linker for code that runs anywhere.

#include "ser/FineSamplesAvx2.h"

#include <immintrin.h>

namespace quorvale::fine_avx2 {

std::size_t SplitNarrow(const std::uint16_t* samples, std::size_t pairs, std::uint16_t low, int shift,
                        std::uint16_t top, std::int16_t* even, std::int16_t* odd) {
    const __m256i multiplier = _mm256_set1_epi16(short(low));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i most = _mm256_set1_epi16(short(top));
    const __m256i lowWords = _mm256_set1_epi32(0xFFFF);
    std::size_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        __m256i fine[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i v =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 2 * i + 16 * std::size_t(k)));
            fine[k] = _mm256_min_epu16(_mm256_srl_epi16(_mm256_mulhi_epu16(v, multiplier), count), most);
        }
        // Even samples are the low words of each pair, odd ones the high;
        // the packs work within 16-byte halves, which the permute puts in order.
        const __m256i evens =
            _mm256_packus_epi32(_mm256_and_si256(fine[0], lowWords), _mm256_and_si256(fine[1], lowWords));
        const __m256i odds = _mm256_packus_epi32(_mm256_srli_epi32(fine[0], 16), _mm256_srli_epi32(fine[1], 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + i), _mm256_permute4x64_epi64(evens, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + i), _mm256_permute4x64_epi64(odds, 0xD8));
    }
    return i;
}

}  // namespace quorvale::fine_avx2
