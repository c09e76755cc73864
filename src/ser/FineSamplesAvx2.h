#pragma once
// Bayer samples to the frame decoder's fine values in 32-byte vectors, for
// processors with AVX2 (SerFrameDecoder.cpp checks).

#include <cstddef>
#include <cstdint>

namespace quorvale::fine_avx2 {

// Samples 0, 2, 4, ... into `even` and 1, 3, 5, ... into `odd`, each as
// min(floor(v * low / 2^16) >> shift, top), for whole groups of 16 pairs;
// returns how many pairs it made, the caller makes the rest.
std::size_t SplitNarrow(const std::uint16_t* samples, std::size_t pairs, std::uint16_t low, int shift,
                        std::uint16_t top, std::int16_t* even, std::int16_t* odd);

}  // namespace quorvale::fine_avx2
