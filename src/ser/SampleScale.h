#pragma once
// How the frame decoder maps samples of any depth to 8 bits: through a table
// of every value a sample can take (mono and RGB), or, for the demosaic, to
// "fine" values of 8 bits with 2 bits of fraction made by multiplies and
// shifts, so that they vectorise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvale {

// Samples map to 8 bits as round(v * 255 / white), halves up, white being
// 2^depth - 1 or, stretched, the frame's brightest sample. The demosaic works
// on samples scaled to 8 bits with 2 bits of fraction, fine(v) =
// floor(v * 255 * 4 / white): truncating there and rounding once at the end
// gives a pixel's own sample exactly the value the tables of mono and RGB
// frames give, since floor((floor(4x) + 2) / 4) = floor(x + 1/2). With 2
// bits every kernel's sum at 16 times fine scale lies within -12240 ...
// 28560, so the kernels are made in 16-bit arithmetic, twice as many pixels
// to a vector as in 32 bits; it wraps, and only the final sum need fit.
inline constexpr int kFineBits = 2;
inline constexpr std::int32_t kFineWhite = 255 << kFineBits;

// The table of `entries` sample values (256 or 65536) for `white`; samples
// above it are white, and with `white` 0 (a stretched black frame)
// everything is black. Each thread keeps the last one it made: a thread that
// decodes frame after frame of one capture makes it once.
const std::vector<std::uint8_t>& ByteTable(std::size_t entries, std::uint32_t white);

// fine(v) = min(floor(v * kFineWhite / white), kFineWhite), as multiplies
// and shifts that vectorise where a table lookup would not. With shift S =
// 16 + bit_width(white) and multiplier M = ceil(kFineWhite * 2^S / white),
// M / 2^S exceeds kFineWhite / white by less than 2^-S < 1 / (65536 white);
// so for any sample v < 65536 the product lies less than 1 / white above the
// true quotient, whose fraction is a multiple of 1 / white, and both have
// the same floor. M < 2^28 is split at bit 16 so that every product fits 32
// bits: floor(v M / 2^S) = (v Mhigh + floor(v Mlow / 2^16)) >> (S - 16).
//
// Some whites of a depth, 16 bits' 65535 among them, also have a multiplier
// below 2^16 that is exact for every sample up to white (found by trying
// them all, once for each depth); then fine(v) = floor(v Mlow / 2^16) >>
// Shift in 16-bit lanes.
struct FineScale {
    std::uint32_t High = 0, Low = 0;
    int Shift = 0;  // S - 16
    bool Narrow = false;
};

inline std::int16_t Fine(std::uint32_t v, FineScale k) {
    const std::uint32_t q = (v * k.High + (v * k.Low >> 16)) >> k.Shift;
    return std::int16_t(q < std::uint32_t(kFineWhite) ? q : std::uint32_t(kFineWhite));
}

// The scale of any white (a stretched frame's brightest sample).
FineScale FineScaleFor(std::uint32_t white);
// The scale of a depth's own white, 2^depth - 1, narrow where it can be.
FineScale DepthScale(int depth);

// Samples 0, 2, 4, ... into `even` and 1, 3, 5, ... into `odd`, as fine values.
void SplitFine(const std::uint8_t* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd);
void SplitFine(const std::uint16_t* s, std::size_t pairs, FineScale k, std::int16_t* even, std::int16_t* odd);

}  // namespace quorvale
