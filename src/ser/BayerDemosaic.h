#pragma once
// Bayer frames demosaiced with Malvar, He and Cutler's linear method (2004):
// 5 x 5 kernels that correct each bilinear estimate by the gradient of the
// pixel's own colour, in 16-bit arithmetic on fine samples (SampleScale.h).
// Edges are mirrored without repeating the edge sample, which keeps every
// site's colour, so a flat field stays flat to the border.

#include <cstdint>
#include <vector>

#include "ser/SampleScale.h"
#include "ser/SerHeader.h"

namespace quorvale {

class BayerDemosaic {
public:
    // A frame of width x height (both at least 2) of the pattern `colour`.
    BayerDemosaic(int width, int height, SerColour colour);

    // Loads row `row` of samples. Rows are loaded in order, up to two ahead
    // of the row made; five rows are kept.
    void Load(int row, const std::uint8_t* samples, FineScale fine);
    void Load(int row, const std::uint16_t* samples, FineScale fine);
    // Row y of the picture, as 0x00RRGGBB, from rows y - 2 ... y + 2
    // (mirrored at the edges), which must have been loaded.
    void MakeRow(int y, std::uint32_t* out) const;

private:
    template <typename Sample>
    void LoadSamples(int row, const Sample* s, FineScale fine);
    std::size_t Slot(int row) const;
    const std::int16_t* Even(int row) const;
    const std::int16_t* Odd(int row) const;

    int width_, height_;
    int evenCount_, oddCount_;
    std::size_t stride_;
    int slots_;
    bool evenGreen_;  // row 0 starts with a green site
    bool redRow_;     // row 0 holds red sites
    std::vector<std::int16_t> planes_;
};

}  // namespace quorvale
