/*
 * Reduces one frame to a plane of cells, measures the object on that plane, and converts the
 * results back to frame pixels for the selection.
 */
#include "best/FrameJudge.h"

#include "best/ShiftedBand.h"
#include "report/FrameMeasures.h"

namespace quorvale {

FrameFacts JudgeFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, CellPlane& cells) {
    RowRepeats repeats;
    ReadCellLuminance(file, header, index, cells, repeats);
    const PixelView view{cells.Width, cells.Height, 1, cells.Levels.data(), cells.Width};
    const ObjectMeasures object = MeasureObject(view);
    const FrameMeasures& m = object.Measures;

    FrameFacts facts;
    facts.Score = float(m.Sharpness);
    facts.Brightness = float(m.Brightness);
    facts.Torn = repeats.Rows >= kTornRepeatedRows;
    // Without a centre or threshold, X and Y stay NaN, so SelectFrames rejects the frame as edge
    // unless cloud or torn applies first; Torn can then come only from repeated rows.
    if (!m.X || !m.Y || !object.Threshold) return facts;
    facts.X = float(cells.FrameCoordinate(*m.X));
    facts.Y = float(cells.FrameCoordinate(*m.Y));
    std::optional<ObjectExtent> extent = object.Extent;
    if (!extent) extent = FindObjectExtent(view, *object.Threshold, *m.X, *m.Y);
    if (extent) {
        // The extent counts cells: 30 cells at a Cell of 2 give 60 pixels.
        facts.ObjectWidth = extent->Width() * cells.Cell;
        facts.ObjectHeight = extent->Height() * cells.Cell;
        facts.Touches = extent->Touches;
        if (!facts.Torn) facts.Torn = FindShiftedBand(view, *object.Threshold, *extent).has_value();
    }
    return facts;
}

}  // namespace quorvale
