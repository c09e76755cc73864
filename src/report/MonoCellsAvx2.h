#pragma once
// The report's 2 x 2 cells of 16-bit mono samples in 32-byte vectors, for
// processors with AVX2 (CellLuminance.cpp checks).

#include <cstddef>
#include <cstdint>

namespace quorvale::cells_avx2 {

// Cell x of rows `top` and `bottom` as min(255, float(sum) * scale + 0.5)
// truncated, the sum being of its four samples each held to `white`, for
// whole groups of 32 cells; returns how many cells it made, the caller
// makes the rest.
std::size_t MonoCells(const std::uint16_t* top, const std::uint16_t* bottom, std::size_t cells, std::uint16_t white,
                      float scale, std::uint8_t* out);

}  // namespace quorvale::cells_avx2
