#pragma once
// First frame of a SER capture as a gray bitmap.
//
// Only the header's width, height and bits per sample are used (SerHeader.h);
// every file is read as one plane of gray samples, 8-bit samples as they are
// and 16-bit little-endian samples by their high byte. Nothing else of the
// header is checked: a file without the signature is read all the same.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "ser/SerHeader.h"

namespace quorvale {

struct SerGeometry {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t PixelDepth = 0;
    bool operator==(const SerGeometry&) const = default;
};

// The geometry last written to the log. It is shared by every run for the
// whole life of the program, so ten files of one size give one log line even
// over several runs.
struct SerGeometryMemory {
    SerGeometry Last;
};

// The header and frame 1 of one file, read without a word to the log, so
// that it can be done on any thread; ReportSerFrame tells the log later.
struct SerFrame {
    SerGeometry Geometry;
    bool Valid = false;  // width, height and depth all at least 1
    // Raised once the geometry is reported: a frame over the pixel cap, or
    // memory or reading that failed.
    std::exception_ptr FrameError;
};

// The geometry in the header of an open file and whether it passes the
// validity test; header bytes missing from a short file count as 0.
SerFrame ReadSerFrameHeader(ReadOnlyFile& file);
// The same for a header already read.
SerFrame SerFrameOf(const SerHeader& header);
// Bytes per sample of the depths the gray preview reads (8 and 16 bits), 0
// for the other depths, whose frames are black.
int SerBytesPerSample(const SerGeometry& geometry);

// How a preview's pixels are made from frame 1.
enum class PreviewPixels {
    Gray,             // the window's: described below
    Colour,           // as the camera saw it (SerFrameDecoder.h)
    ColourStretched,  // the same with its brightest sample white
};

// Opens the file (throws "<path>: cannot open: ..." when it cannot) and reads
// the geometry; for a valid header fills `bitmap` as LoadSerFirstFrame does,
// or from the frame decoder with `pixels` Colour or ColourStretched (then a
// depth outside 1 to 16 gives a black bitmap, as other depths than 8 and 16
// do in gray). The validity test and the errors are the same for all three.
// An invalid header or a frame error leaves the bitmap 0 x 0.
SerFrame ReadSerFirstFrame(const std::string& path, TBitmap32& bitmap, PreviewPixels pixels = PreviewPixels::Gray);
// The log lines of a frame read: the geometry when it differs from
// `memory` (which then remembers it), and the invalid-header line.
void ReportSerFrame(const SerFrame& frame, SerGeometryMemory& memory, const LogFn& log);

// Logs "Processing SER file: <path>", opens the file, logs the geometry when it
// differs from `memory` (and remembers it), then fills `bitmap` with frame 1 as
// gray pixels with alpha 0. A bitmap left from an earlier frame of the same
// size is refilled in its own memory, so a run can keep one bitmap for all its
// files. A header with a width, height or depth below 1 is logged as invalid
// and leaves the bitmap 0 x 0.
// Depths other than 8 and 16 give a black bitmap of the right size; a file that
// ends inside frame 1 leaves the missing samples black.
//
// Only the header fields and frame 1 are read, never the rest of the file.
// Throws std::runtime_error when the file cannot be opened or read, or when the
// frame has more pixels than images may (kMaxImagePixels), which is
// "<path>: the image is too large (<w> x <h> pixels, more than <cap>)";
// the file is closed before anything leaves this function.
void LoadSerFirstFrame(const std::string& path, TBitmap32& bitmap, SerGeometryMemory& memory, const LogFn& log);

}  // namespace quorvale
