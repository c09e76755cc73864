#pragma once
// Exact nearest palette colour by squared RGB distance, ties going to the
// lowest palette index: the same answer as comparing against every entry,
// without paying 256 comparisons per pixel.
//
// Dithering asks for the nearest colour of every pixel, and neighbouring
// pixels ask for the same few colours again and again: the latest answer for
// each of 4096 slots is kept, so most questions cost one look-up. Only a
// colour not asked for lately is searched for.
//
// The search cuts RGB space into cubic cells of 16 x 16 x 16 colours. The
// first search in a cell lists the palette entries that can be nearest to
// some colour of that cell: those whose distance to the cell is no more than
// the smallest "farthest corner" distance of any entry (Heckbert's locally
// sorted search). Every colour of the cell has its nearest entry, and every
// entry tied with it, in that list, so comparing against the list alone
// gives the answer of a full scan; ties go to the lowest index, whatever
// the order.

#include <cstdint>
#include <vector>

#include "gif/Palette.h"

namespace quorvale {

class NearestColorFinder {
public:
    explicit NearestColorFinder(const TPalette& palette);

    // The nearest palette entry and its colour; channels 0..255.
    struct Match {
        std::uint8_t Index;
        TPaletteColor Color;
    };
    Match NearestMatch(int r, int g, int b) {
        const Recent& recent = recent_[RecentSlot(r, g, b)];
        if (recent.Colour == Key(r, g, b)) [[likely]]
            return recent.Answer;
        return Find(r, g, b);
    }
    // Index of the nearest palette entry.
    std::uint8_t Nearest(int r, int g, int b) { return NearestMatch(r, g, b).Index; }

private:
    // A slot is chosen by the low bits of the three channels, in few steps,
    // since dithering waits for each answer before it asks the next
    // question; the entry's colour is kept with its index for the same
    // reason. A colour has 24 bits, so an empty slot's ~0 matches none.
    struct Recent {
        std::uint32_t Colour = ~0u;
        Match Answer{};
    };
    static constexpr std::size_t kRecent = 4096;  // 32 KiB
    static std::uint32_t Key(int r, int g, int b) { return std::uint32_t(r << 16 | g << 8 | b); }
    static std::size_t RecentSlot(int r, int g, int b) {
        return std::size_t((r << 4 ^ g << 8 ^ g >> 4 ^ b) & int(kRecent - 1));
    }
    static std::size_t CellOf(int r, int g, int b) { return std::size_t((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)); }

    // The search, kept out of the loop that asks.
    [[gnu::noinline]] Match Find(int r, int g, int b);
    void BuildCell(std::size_t cell, int r, int g, int b);

    // Each cell's list: the entries' channels and indices, each in an array
    // of its own, so that the distances to a list are computed side by side
    // in vector registers. A list is padded to a whole number of vectors
    // with copies of its first entry, which change no answer.
    static constexpr std::size_t kLane = 8;
    struct CellRange {
        std::int32_t Start = -1;  // -1 until the cell is first searched
        std::int32_t End = 0;
    };
    std::vector<CellRange> cells_;
    std::vector<std::uint8_t> listR_, listG_, listB_, listIndex_;

    TPalette palette_;
    std::vector<Recent> recent_;
};

// The plain search over every entry, lowest index on ties (for tests and as
// the definition the finder must match).
std::uint8_t BruteForceNearest(const TPalette& palette, int r, int g, int b);

}  // namespace quorvale
