#pragma once
// The gray smoothing filter as a wavefront, written once for any kind of
// vector. Pixel (x, y) needs the new values of (x - 1, y) and of
// (x - 1 ... x + 1, y - 1), so all pixels with the same x + 2y are
// independent: row y can run two columns behind row y - 1. A band of rows
// runs in the lanes of a vector, lane r at column s - 2r in step s, so a
// step computes one pixel of every row, and a pixel's neighbours come from
// the vectors of steps s - 3 ... s + 3 with the lanes moved by one.
//
// Lane 0 carries the row above and the lane after the band's last row the
// row below; they, the border columns and the columns outside the row are
// never written. Rows are read and written a tile of
// steps at a time, turned into lanes and back by transposing bytes.
//
// Included by SmoothingFilter.cpp and by SmoothingFilterAvx2.cpp, which is
// compiled for AVX2; everything here is a template of the vector kind, so
// no function compiled for one is ever shared with the other.
//
// A vector kind `Simd` provides:
//   Simd::kLanes   lanes of a vector, at most 32
//   Simd::V        kLanes lanes of 16 bits with + & | ~, + & and * by an int, >>
//                  by an int, == by an int giving all ones or 0 per lane, and
//                  {} for all lanes 0
//   Simd::kTile    steps per tile
//   Simd::FromLaneBelow(v), FromLaneAbove(v): lane r takes lane r - 1 (lane 0
//                  gets 0), or lane r + 1 (the last lane gets 0)
//   Simd::Mask(bits): all ones in the lanes whose bit is set
//   Simd::LoadTile(steps, lanes, s0): steps s0 ... s0 + kTile - 1 of every
//                  lane r, read from lanes[r] + s0 - 2r on
//   Simd::StoreTile(steps, lanes, count, s0): the same steps of lanes
//                  1 ... count written back

#include <cstdint>

namespace quorvale::wavefront {

// Lanes, and so rows in flight, of the widest kind; steps in its tiles.
inline constexpr int kMaxLanes = 32;
inline constexpr int kMaxTile = 32;

// The vectors SmoothGrayRows works in: the widest the processor has.
enum class Vectors {
    Bytes16,  // SSE2, or the compiler's generic vectors elsewhere
    Bytes32,  // AVX2 (x86-64)
};
bool Available(Vectors vectors);
// The rows of one band in those vectors: two lanes less than they have.
int BandRows(Vectors vectors);
// SmoothGrayRows in the given vectors, which must be available.
void SmoothGrayRows(Vectors vectors, std::uint8_t* const* rows, int count, int width);

// One band in 32-byte vectors, two to a step (SmoothingFilterAvx2.cpp,
// compiled for AVX2 where the compiler can target it).
inline constexpr int kAvx2Lanes = 32;
void SmoothBandAvx2(std::uint8_t* const* lanes, int count, int width);

// Transposes 16 x 16 bytes, or each 16-byte half of wider registers on its
// own, given the vectors' interleaving of the low and the high halves of two
// rows. Interleaving row i with row i + 8 rotates the bits of (row, column)
// by one; four rounds swap them.
template <class Bytes, class Low, class High>
void TransposeBytes(Bytes (&m)[16], Low low, High high) {
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
        Bytes t[16];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = low(m[i], m[i + 8]);
            t[2 * i + 1] = high(m[i], m[i + 8]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) m[i] = t[i];
    }
}

template <class Simd>
struct Band {
    using V = typename Simd::V;
    static constexpr int kLanes = Simd::kLanes;
    static constexpr int kTile = Simd::kTile;
    static_assert(kLanes <= kMaxLanes && kLanes <= 32 && kTile <= kMaxTile);

    // Lanes 1 ... count whose column s - 2r is an interior one.
    static V InteriorLanes(int s, int count, int width) {
        unsigned bits = 0;
        for (int r = 1; r <= count; ++r) {
            const int x = s - 2 * r;
            if (x >= 1 && x <= width - 2) bits |= 1u << r;
        }
        return Simd::Mask(bits);
    }

    // One tile of steps. old[0 ... kTile + 3] are the old pixels of steps
    // s0 - 4 ... s0 + kTile - 1, and of the next tile; new1 ... new3 are the
    // results of the three steps before, and leave as those of the tile's
    // last three.
    //
    // A result feeds the next step twice: as the left neighbour in its own
    // lane and, moved one lane on, as the upper right neighbour of the row
    // below. Everything else is summed beforehand, so the chain from one
    // step to the next is one lane move, one addition and the rounding.
    // Lane 0, the row above, is kept at 0 in the results; its pixels reach
    // lane 1 from the old values instead, which for the row above are final.
    template <bool kEdge>
    static void Tile(const V* old, V* made, V& new1, V& new2, V& new3, int s0, int count, int width) {
        const V lane1 = Simd::Mask(1u << 1);
        const V notLane0 = ~Simd::Mask(1u << 0);
#pragma GCC unroll 4
        for (int j = 0; j < kTile; ++j) {
            const V* o = old + 4 + j;  // o[0]: step s0 + j
            // The row above at columns x - 1, x, x + 1, from lane r - 1
            // three, two and one step ago: new values, and for lane 1 the
            // old ones of lane 0. The row below, still old, from lane r + 1
            // one, two and three steps ahead.
            const V above =
                Simd::FromLaneBelow(2 * new2 + new3) + (Simd::FromLaneBelow(o[-3] + 2 * o[-2] + o[-1]) & lane1);
            const V below = Simd::FromLaneAbove(o[1] + 2 * o[2] + o[3]);
            // The weighted sum, plus 8, is at most 16 x 255 + 8; lane 0 gets
            // nothing, so its result stays 0.
            const V rest = (above + 4 * o[0] + 2 * o[1] + below + 8) & notLane0;
            const V n8 = Simd::FromLaneBelow(new1) + 2 * new1 + rest;
            // N / 16 rounded half up, less one for a half below an even
            // quotient: N = 16q + 8 with q even, that is N + 8 = 16 mod 32.
            const V rounded = (n8 >> 4) + V((n8 & 31) == 16);
            V result = rounded;
            if constexpr (kEdge) {
                // Border columns, columns outside the row and the rows
                // outside the band keep their pixels; lane 0 stays 0.
                const V mask = InteriorLanes(s0 + j, count, width);
                result = (rounded & mask) | (o[0] & ~mask & notLane0);
            }
            made[j] = result;
            new3 = new2;
            new2 = new1;
            new1 = result;
        }
    }

    // lanes[0] is the row above, lanes[1 ... count] the band (at most
    // kLanes - 2 rows), lanes[count + 1 ... kLanes - 1] the row below.
    static void Run(std::uint8_t* const* lanes, int count, int width) {
        const int lastStep = width - 2 + 2 * count;  // the band's last row at its last interior column
        // From step allFirst to allLast every row of the band is at an
        // interior column; the lanes after the band's, the row below, then
        // compute what nothing reads.
        const int allFirst = 2 * count + 1;
        const int allLast = width;

        // old[4 + j]: step s0 + j, for j from -4 on.
        alignas(64) V old[4 + 2 * kTile] = {};
        alignas(64) V made[kTile];
        V new1{}, new2{}, new3{};
        Simd::LoadTile(old + 4, lanes, 0);
        for (int s0 = 0; s0 <= lastStep; s0 += kTile) {
            Simd::LoadTile(old + 4 + kTile, lanes, s0 + kTile);
            if (s0 >= allFirst && s0 + kTile - 1 <= allLast)
                Tile<false>(old, made, new1, new2, new3, s0, count, width);
            else
                Tile<true>(old, made, new1, new2, new3, s0, count, width);
            Simd::StoreTile(made, lanes, count, s0);
            for (int j = 0; j < kTile + 4; ++j) old[j] = old[kTile + j];
        }
    }
};

}  // namespace quorvale::wavefront
