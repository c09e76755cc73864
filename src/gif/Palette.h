#pragma once
// The colour of one palette entry, 8 bits per channel.

#include <array>
#include <cstdint>
#include <vector>

namespace quorvale {

struct TPaletteColor {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    bool operator==(const TPaletteColor&) const = default;
};

using TPalette = std::vector<TPaletteColor>;  // at most 256 colours

// A frame's colour table: always 256 entries, the palette then black.
using TColorTable = std::array<TPaletteColor, 256>;

inline TColorTable MakeColorTable(const TPalette& palette) {
    TColorTable table{};
    for (std::size_t i = 0; i < palette.size() && i < table.size(); ++i) table[i] = palette[i];
    return table;
}

}  // namespace quorvale
