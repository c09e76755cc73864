#pragma once
// What a report says of one frame: how bright it is, where the object (the
// planet, the Moon's limb) stands, and how sharp it is. The report measures
// the frame's luminance in cells of 2 x 2 pixels (CellLuminance.h); these
// functions take any plane of 8-bit levels.
//
//   - brightness: the mean level of the whole plane, 0 to 255;
//   - position: the centroid of the pixels brighter than a threshold between
//     sky and object, each weighted by how far it stands above the threshold.
//     The threshold is Otsu's: the level that best splits the histogram into
//     two groups, whatever the object's size or brightness; a few hot pixels
//     or stars cannot move it. A plane of one level has no object and no
//     position;
//   - sharpness: the mean squared gradient (central differences) over a box
//     around the object (its centroid +/- 2.5 standard deviations of its
//     pixels, plus a margin), divided by the square of the box's mean level.
//     The ratio is the same for a frame and the same frame made brighter or
//     dimmer, so a passing cloud does not pass for bad seeing; only the
//     detail counts. A cell is the mean of four pixels, which keeps the noise
//     of single pixels from scoring as detail.
//
// Colour views are turned into luminance first (Rec. 709: red, green and
// blue weighted 0.2126, 0.7152, 0.0722).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvale {

// A frame's 8-bit samples: `Channels` per pixel (1 gray; 3 red, green, blue),
// rows `RowBytes` apart.
struct PixelView {
    int Width = 0;
    int Height = 0;
    int Channels = 1;
    const std::uint8_t* Samples = nullptr;
    std::ptrdiff_t RowBytes = 0;

    const std::uint8_t* Row(int y) const { return Samples + std::ptrdiff_t(y) * RowBytes; }
};

struct FrameMeasures {
    double Brightness = 0;
    // The object's centre in pixels from the frame's top-left corner (the
    // centre of the top-left pixel is 0, 0); none when nothing stands out.
    std::optional<double> X, Y;
    double Sharpness = 0;  // 0 for a black frame
};

// Throws std::invalid_argument for a view with no pixels, another channel
// count or rows shorter than a pixel row.
FrameMeasures MeasureFrame(const PixelView& frame);

// The columns X0 ... X1 and rows Y0 ... Y1 (inclusive, in the view's pixels)
// the object spans: the run of columns (rows) around its centre whose
// weight above the threshold, summed down the column (along the row), is at
// least a fiftieth of the heaviest column's (row's). Sky between the object
// and a star or a moon ends the run, so they do not count; a few hot pixels
// weigh too little to count. Touches says that the run reaches the view's
// first or last column or row: part of the object may lie outside.
struct ObjectExtent {
    int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    bool Touches = false;
    int Width() const { return X1 - X0 + 1; }
    int Height() const { return Y1 - Y0 + 1; }
};

// The measures with the threshold they took between sky and object (none
// for a plane of one level), for callers that look further at the object;
// and its extent as the box the sharpness is measured in shows it, which
// costs nothing more: none when the object reaches a side of that box
// inside the frame (FindObjectExtent then looks at the whole frame).
struct ObjectMeasures {
    FrameMeasures Measures;
    std::optional<int> Threshold;
    std::optional<ObjectExtent> Extent;
};
ObjectMeasures MeasureObject(const PixelView& frame);

// The extent of the object centred at x, y (a position inside the view)
// above `threshold`, over the whole view; nothing when no pixel of the view
// is above it.
std::optional<ObjectExtent> FindObjectExtent(const PixelView& frame, int threshold, double x, double y);

}  // namespace quorvale
