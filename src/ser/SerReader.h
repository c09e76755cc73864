#pragma once
// First frame of a SER capture as a gray bitmap.
//
// Only the header's width, height and bits per sample are used (SerHeader.h);
// every file is read as one plane of gray samples, 8-bit samples as they are
// and 16-bit little-endian samples by their high byte. Nothing else of the
// header is checked: a file without the signature is read all the same.

#include <cstdint>
#include <exception>
#include <optional>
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
    // Why the file is no whole capture by the rules `info` applies (no
    // signature, a header cut short, a geometry or depth out of range);
    // nothing for a capture. The window's reader asks only for Valid.
    std::optional<std::string> Problem;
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
// the geometry; for a valid header (width, height and depth at least 1)
// fills `bitmap` with frame 1: in gray, as pixels with alpha 0, depths other
// than 8 and 16 black and samples a short file lacks black, refilling a
// bitmap of the same size in its own memory, so that a run can keep one for
// all its files; in colour (`pixels` Colour or ColourStretched) from the
// frame decoder, a depth outside 1 to 16 black. Only the header and frame 1
// are read. An invalid header, or a frame error (a frame over the pixel cap,
// kMaxImagePixels: "<path>: the image is too large (<w> x <h> pixels, more
// than <cap>)", or a read that failed), leaves the bitmap 0 x 0; the file is
// closed before it returns.
SerFrame ReadSerFirstFrame(const std::string& path, TBitmap32& bitmap, PreviewPixels pixels = PreviewPixels::Gray);
// The log lines of a frame read: the geometry when it differs from
// `memory` (which then remembers it), and the invalid-header line.
void ReportSerFrame(const SerFrame& frame, SerGeometryMemory& memory, const LogFn& log);

}  // namespace quorvale
