#include "ser/SerReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "ser/ConversionTexts.h"
#include "ser/SerFrameDecoder.h"

namespace quorvale {
namespace {

constexpr TColor32 Gray(unsigned v) {
    return TColor32(v) * 0x00010101u;
}  // alpha 0

// The frame's raw bytes were read into the start of the bitmap's own pixel
// memory; this spreads them out to one gray pixel each. Working backwards in
// blocks is safe: block [s, e) takes the bytes [s*b, e*b) and writes the pixels
// [4s, 4e), which never reach the bytes [0, s*b) still waiting, and the block's
// own bytes are copied aside first. So the frame needs no second buffer.
template <int BytesPerSample>
void ExpandInPlace(TBitmap32& bitmap, std::size_t samples) {
    auto* bytes = reinterpret_cast<unsigned char*>(bitmap.Bits());
    TColor32* pixels = bitmap.Bits();
    constexpr std::size_t kBlock = 4096;
    unsigned char block[kBlock * BytesPerSample];
    std::size_t end = samples;
    while (end > 0) {
        const std::size_t start = end > kBlock ? end - kBlock : 0;
        const std::size_t count = end - start;
        std::memcpy(block, bytes + start * BytesPerSample, count * BytesPerSample);
        TColor32* out = pixels + start;
        for (std::size_t i = 0; i < count; ++i) {
            // 16-bit samples are little-endian words: their high byte is the
            // second one.
            out[i] = Gray(block[i * BytesPerSample + (BytesPerSample - 1)]);
        }
        end = start;
    }
}

// Frame 1 into `bitmap` as gray, for a header that passed the validity test.
void ReadGrayPixels(ReadOnlyFile& file, const SerGeometry& geometry, TBitmap32& bitmap) {
    const std::int64_t samples = std::int64_t(geometry.Width) * geometry.Height;
    const int bytesPerSample = SerBytesPerSample(geometry);
    const bool reused = SizeSerFrameBitmap(file.Path(), geometry.Width, geometry.Height, bitmap);
    if (bytesPerSample == 0) {  // other depths stay black
        if (reused) bitmap.Clear(0);
        return;
    }

    // One read of frame 1 straight into the pixel memory; what a short file
    // does not supply is zero, which is black.
    const auto frameBytes = std::size_t(samples) * std::size_t(bytesPerSample);
    auto* raw = reinterpret_cast<unsigned char*>(bitmap.Bits());
    const std::size_t got = file.ReadAt(raw, frameBytes, kSerHeaderSize);
    file.Close();
    if (reused && got < frameBytes) std::memset(raw + got, 0, frameBytes - got);
    if (bytesPerSample == 1)
        ExpandInPlace<1>(bitmap, std::size_t(samples));
    else
        ExpandInPlace<2>(bitmap, std::size_t(samples));
}

}  // namespace

SerFrame SerFrameOf(const SerHeader& header) {
    SerFrame frame;
    frame.Geometry = {header.Width, header.Height, header.PixelDepth};
    const SerGeometry& geometry = frame.Geometry;
    frame.Valid = geometry.Width >= 1 && geometry.Height >= 1 && geometry.PixelDepth >= 1;
    frame.Problem = SerHeaderProblem(header);
    return frame;
}

SerFrame ReadSerFrameHeader(ReadOnlyFile& file) {
    // Header bytes missing from a short file count as 0, which the validity
    // test then rejects.
    return SerFrameOf(ReadSerHeader(file));
}

int SerBytesPerSample(const SerGeometry& geometry) {
    return geometry.PixelDepth == 8 ? 1 : geometry.PixelDepth == 16 ? 2 : 0;
}

SerFrame ReadSerFirstFrame(const std::string& path, TBitmap32& bitmap, PreviewPixels pixels) {
    ReadOnlyFile file(path);
    const SerHeader header = ReadSerHeader(file);
    SerFrame frame = SerFrameOf(header);
    if (!frame.Valid) {
        bitmap.SetSize(0, 0);
        return frame;
    }
    try {
        // The same pixel cap as images: a header alone cannot ask for more
        // than a 1 GiB bitmap. Checked before anything is allocated.
        CheckSerFramePixels(path, header);
        if (pixels == PreviewPixels::Gray)
            ReadGrayPixels(file, frame.Geometry, bitmap);
        else
            DecodeSerFrame(file, header, 0, {.Stretch = pixels == PreviewPixels::ColourStretched}, bitmap);
    } catch (...) {
        bitmap.SetSize(0, 0);
        frame.FrameError = std::current_exception();
    }
    return frame;
}

void ReportSerFrame(const SerFrame& frame, SerGeometryMemory& memory, const LogFn& log) {
    if (frame.Geometry != memory.Last) {
        log(GeometryLine(frame.Geometry.Width, frame.Geometry.Height, frame.Geometry.PixelDepth));
        memory.Last = frame.Geometry;
    }
    if (!frame.Valid) log(std::string(kInvalidHeaderLine));
}

}  // namespace quorvale
