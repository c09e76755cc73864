#pragma once
// A band of rows shifted sideways against the rows above it: what a damaged
// transfer from the camera leaves when part of a frame lands a few pixels
// off (a lost packet, a resynchronised line counter). Stackers that rank
// frames by their detail take the sharp edge of the tear for detail and
// rank such a frame among the sharpest.
//
// It is found on the object's rows: in each, the object's left and right
// edges (where the level crosses the threshold between sky and object,
// between cells to a fraction of one). A planet's chord moves smoothly from
// row to row (its middle hardly at all, unless the frame cuts the disc); a
// tear moves both edges by the same amount at one row. So a tear is a row
// where the middles of the few rows below stand, together, at least
// kMinShift cells from where the few rows above and their own course put
// them, each group steady about its course and the chord's width going on
// across as it went. Seeing moves a limb by a fraction of that and each edge
// on its own; a moon or a ring meeting the limb widens the chord on one
// side; neither moves both edges together. The outer sixteenths of the
// object are left out, where chords are short and their edges shallow.

#include <optional>

#include "report/FrameMeasures.h"

namespace quorvale {

// The smallest shift found, in cells; a shift of a pixel or two is left to
// the ranking, which a smeared limb costs little.
inline constexpr double kMinShift = 2.0;

// The row (of the view) where a band shifted against the rows above it
// begins, give or take one,
// within the object's extent, or nothing. `levels` is one level per pixel
// (Channels 1); `threshold` is the level between sky and object.
std::optional<int> FindShiftedBand(const PixelView& levels, int threshold, const ObjectExtent& extent);

}  // namespace quorvale
