#pragma once
// The JPEG encoder's colour conversion and chroma sampling in 32-byte
// vectors, for processors with AVX2 (JpegEncoder.cpp checks). Each works
// through whole groups of 16 or 32 output samples and returns how many it
// made; the caller makes the rest.

#include <cstddef>
#include <cstdint>

namespace quorvale::jpeg_avx2 {

std::size_t ToYCbCr(const std::uint32_t* pixels, std::size_t count, std::uint8_t* luma, std::uint8_t* blue,
                    std::uint8_t* red);
std::size_t HalveRows(const std::uint8_t* top, const std::uint8_t* bottom, std::size_t count, std::uint8_t* out);

}  // namespace quorvale::jpeg_avx2
