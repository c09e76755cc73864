// This file alone is compiled for AVX2 and is only called when the processor
// has it, so it includes nothing but its own header and the intrinsics: no
// inline function of a shared header may be compiled here for AVX2 and then
// picked by the linker for code that runs anywhere.

#include "platform/JpegPlanesAvx2.h"

#include <immintrin.h>

namespace quorvale::jpeg_avx2 {
namespace {

// The weights of the conversion in 16-bit fixed point, as the scalar code
// has them: 0.299 0.587 0.114 for Y; -0.16874 -0.33126 0.5 for Cb; 0.5
// -0.41869 -0.08131 for Cr. Pixels are 0x00RRGGBB words, taken apart into
// (B, G) and (G, R) word pairs for madd, whose words are signed: 0.587
// (38470) does not fit, so G is weighed half in each pair, and 0.5 (32768)
// is made as -(-32768 x).
constexpr int kYb = 7471, kYr = 19595, kYg = 38470;
constexpr int kCbr = 11059, kCbg = 21709, kCrg = 27439, kCrb = 5329;
constexpr int kOneHalf = 1 << 15;
constexpr int kChromaOffset = (128 << 16) + kOneHalf - 1;
static_assert(kYg % 2 == 0);

inline __m256i Pair(int low, int high) {
    return _mm256_set1_epi32(int(unsigned(low & 0xFFFF) | unsigned(high) << 16));
}

// Bytes `low` and `high` of each pixel as a pair of words.
inline __m256i WordPairs(char low, char high) {
    return _mm256_broadcastsi128_si256(_mm_setr_epi8(low, -1, high, -1, char(low + 4), -1, char(high + 4), -1,
                                                     char(low + 8), -1, char(high + 8), -1, char(low + 12), -1,
                                                     char(high + 12), -1));
}

// 8 pixels' sums, each in bits 16-23 of its word.
struct Pixels8 {
    __m256i bg, gr;
    explicit Pixels8(const std::uint32_t* p) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        bg = _mm256_shuffle_epi8(v, WordPairs(0, 1));
        gr = _mm256_shuffle_epi8(v, WordPairs(1, 2));
    }
    __m256i Y() const {
        return _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(bg, Pair(kYb, kYg / 2)), _mm256_madd_epi16(gr, Pair(kYg / 2, kYr))),
            _mm256_set1_epi32(kOneHalf));
    }
    __m256i Cb() const {
        return _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_set1_epi32(kChromaOffset), _mm256_madd_epi16(bg, Pair(-32768, 0))),
            _mm256_madd_epi16(gr, Pair(kCbg, kCbr)));
    }
    __m256i Cr() const {
        return _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_set1_epi32(kChromaOffset), _mm256_madd_epi16(gr, Pair(kCrg, -32768))),
            _mm256_madd_epi16(bg, Pair(kCrb, 0)));
    }
};

// 16 values, 8 to a vector in bits 16-23 of their words, as 16 bytes in
// order: byte 2 of each word gathered within each half (a0-3 b0-3 | a4-7
// b4-7), then the halves' pieces put in order.
inline void Store(__m256i a, __m256i b, std::uint8_t* out) {
    const __m256i fromA =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i fromB =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(a, fromA), _mm256_shuffle_epi8(b, fromB));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

}  // namespace

std::size_t ToYCbCr(const std::uint32_t* pixels, std::size_t count, std::uint8_t* luma, std::uint8_t* blue,
                    std::uint8_t* red) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const Pixels8 a(pixels + i), b(pixels + i + 8);
        Store(a.Y(), b.Y(), luma + i);
        Store(a.Cb(), b.Cb(), blue + i);
        Store(a.Cr(), b.Cr(), red + i);
    }
    return i;
}

std::size_t HalveRows(const std::uint8_t* top, const std::uint8_t* bottom, std::size_t count, std::uint8_t* out) {
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i bias = _mm256_set1_epi32(0x00020001);  // 1, 2, 1, 2, ... along the row
    std::size_t j = 0;
    for (; j + 32 <= count; j += 32) {
        __m256i sums[2];
        for (int k = 0; k < 2; ++k) {
            const auto* a = reinterpret_cast<const __m256i*>(top + 2 * j + 32 * std::size_t(k));
            const auto* b = reinterpret_cast<const __m256i*>(bottom + 2 * j + 32 * std::size_t(k));
            // Neighbours' sums as 16 words, the rows' added, rounded, halved twice.
            const __m256i pairs = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_loadu_si256(a), ones),
                                                   _mm256_maddubs_epi16(_mm256_loadu_si256(b), ones));
            sums[k] = _mm256_srli_epi16(_mm256_add_epi16(pairs, bias), 2);
        }
        const __m256i bytes = _mm256_packus_epi16(sums[0], sums[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    return j;
}

}  // namespace quorvale::jpeg_avx2
