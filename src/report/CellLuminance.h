#pragma once
// A frame's luminance in cells of 2 x 2 pixels, read straight from its
// samples: what the report measures.
//
// A cell is a Bayer pattern's whole unit (one red, two green, one blue
// site), so a colour camera's cell has a true luminance with nothing
// interpolated, and a mono or RGB cell is the mean of four pixels, which
// halves the sensor's noise. The plane is a quarter of the frame: measuring
// it, and making it from the samples without mapping each through the
// decoder's table, costs a fraction of decoding the picture, which matters
// for a hundred frames a capture.
//
// Luminance weighs red, green and blue 0.2126, 0.7152, 0.0722 (Rec. 709);
// mono samples (and the CMY Bayer family, and unknown colour ids, as the
// decoder reads them) count as they are. Samples map by the declared depth,
// 0 ... 2^depth - 1 onto 0 ... 255 (rounded; samples above the maximum count
// as the maximum), as the decoder maps them unstretched, so frames of a
// capture compare. A frame less than 2 pixels wide or high has cells of one
// pixel; otherwise an odd last column or row belongs to no cell and is left
// out. Samples a cut-short file lacks are 0.

#include <cstdint>
#include <vector>

#include "platform/FileSystem.h"
#include "ser/SerHeader.h"

namespace quorvale {

struct CellPlane {
    int Width = 0;   // cells across
    int Height = 0;  // cells down
    int Cell = 2;    // pixels per cell side
    std::vector<std::uint8_t> Levels;

    // The position in the frame, in pixels from the top-left pixel's centre,
    // of position `cell` (in cells) of the plane.
    double FrameCoordinate(double cell) const { return cell * Cell + (Cell - 1) / 2.0; }
};

// Frame `index` (from 0) of the capture open as `file` with header `header`
// (width and height at least 1), into `plane`, whose memory is reused. Only
// that frame is read, in bands of rows. Throws the decoder's errors: a frame
// over the pixel cap ("<file name>: the image is too large ..."), and the
// file's read errors.
void ReadCellLuminance(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& plane);

// Rows that repeat the row above sample for sample, as a damaged transfer
// from the camera leaves them: only rows with detail count (at least
// kRowDetailChanges neighbouring samples that differ), since rows of black
// sky or of a saturated band repeat by nature. Of the rows the cells cover.
struct RowRepeats {
    int Rows = 0;
    int First = -1;  // the first such row, from 0
};
inline constexpr int kRowDetailChanges = 8;
// The same, also counting the repeated rows into `repeats`.
void ReadCellLuminance(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& plane,
                       RowRepeats& repeats);

}  // namespace quorvale
