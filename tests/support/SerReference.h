#pragma once
// The window's first-frame reader as one call, the bitmap path that the
// streamed previews must match byte for byte: the reference that tests,
// benchmarks and fuzz targets compare with.

#include <exception>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Log.h"
#include "ser/ConversionTexts.h"
#include "ser/SerReader.h"

namespace quorvale::testing {

// Logs "Processing SER file: <path>", reads frame 1 as ReadSerFirstFrame
// does in gray, logs the geometry when it differs from `memory` (and
// remembers it) and the invalid-header line, then throws the frame's error,
// if any.
inline void LoadSerFirstFrame(const std::string& path, TBitmap32& bitmap, SerGeometryMemory& memory, const LogFn& log) {
    log(ProcessingLine(path));
    const SerFrame frame = ReadSerFirstFrame(path, bitmap);
    ReportSerFrame(frame, memory, log);
    if (frame.FrameError) std::rethrow_exception(frame.FrameError);
}

}  // namespace quorvale::testing
