#pragma once
// What the selection knows of one whole frame, read once: the report's
// measures (brightness, the object's centre, sharpness; docs/ARCHITECTURE.md
// "Measures"), the object's extent and whether it touches the frame's edge,
// and the signs of a damaged transfer (rows repeated from the row above, a
// band of rows shifted sideways). Small, since a capture's every frame has
// one.

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/FileSystem.h"
#include "report/CellLuminance.h"
#include "ser/SerHeader.h"

namespace quorvale {

// Rows repeated from the row above that make a frame torn: one could be
// chance in a frame of few levels, two in one frame are not.
inline constexpr int kTornRepeatedRows = 2;

struct FrameFacts {
    static constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    float Score = 0;       // the report's sharpness
    float Brightness = 0;  // the mean level, 0 to 255
    // The object's centre in the frame's pixels (the top-left pixel's centre
    // is 0, 0); kNone when nothing stands out.
    float X = kNone, Y = kNone;
    // The pixels across and down the object spans.
    std::int32_t ObjectWidth = 0, ObjectHeight = 0;
    bool Touches = false;  // the object reaches the frame's edge
    bool Torn = false;

    bool HasObject() const { return !std::isnan(X) && !std::isnan(Y); }
};

// Frame `index` (from 0) of the capture open as `file`, its luminance made
// in `cells` (whose memory is reused). Throws the cell reader's errors.
FrameFacts JudgeFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& cells);

}  // namespace quorvale
