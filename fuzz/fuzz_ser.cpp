// A SER file's bytes through the preview reader, as a conversion run reads a
// folder: several files in a row share one geometry memory and one bitmap.
// The input is read, read again (the bitmap refilled in place, the geometry
// not logged twice), then its first half is read as another file.
//
// After each read the bitmap must hold frame 1 as the header describes it:
// the header's size, 8-bit samples as they are and 16-bit samples by their
// high byte, black where the file ends early or the depth is neither. The
// preview streamed from the file, plain and smoothed, must be the file the
// bitmap gives, or fail as the bitmap path does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/support/SerReference.h"
#include "FuzzSupport.h"
#include "platform/ImageDecoder.h"
#include "platform/JpegEncoder.h"
#include "ser/SerPreview.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

namespace {

using namespace quorvale;
using fuzzing::Fail;
using quorvale::testing::LoadSerFirstFrame;

// Frames this large cost time in proportion to their pixels and nothing
// else (the hostile benchmark measures them); the harness leaves them out so
// the fuzzer keeps its pace. Frames above the pixel cap are still read: they
// must be refused at once.
constexpr std::uint64_t kLargestFrameRead = std::uint64_t(1) << 20;
// Encoding takes longer still: previews are compared up to this size.
constexpr std::uint64_t kLargestFramePreviewed = std::uint64_t(1) << 16;

struct View {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t At(std::uint64_t i) const { return i < size ? data[i] : 0; }
    std::int32_t Field(std::size_t at) const {
        return std::int32_t(std::uint32_t(At(at)) | std::uint32_t(At(at + 1)) << 8 | std::uint32_t(At(at + 2)) << 16 |
                            std::uint32_t(At(at + 3)) << 24);
    }
    SerGeometry Geometry() const { return {Field(26), Field(30), Field(34)}; }
};

std::string Message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The streamed preview against the bitmap just read (empty: the frame was
// refused with `refusal`).
void CheckPreview(const std::string& path, const TBitmap32& bitmap, const std::string& refusal) {
    for (const bool denoise : {false, true}) {
        const SerPreview preview = MakeGrayPreview(path, denoise);
        if (!refusal.empty()) {
            if (!preview.Frame.FrameError || Message(preview.Frame.FrameError) != refusal)
                Fail("the streamed preview did not refuse the frame as the bitmap path did");
            continue;
        }
        if (preview.Frame.FrameError)
            Fail("the streamed preview refused a frame: " + Message(preview.Frame.FrameError));
        TBitmap32 pixels = bitmap;
        if (denoise) SmoothBitmap(pixels);
        std::string expected;
        try {
            expected = EncodeJpeg(pixels);
        } catch (const std::runtime_error& e) {
            const std::string wrapped = path + ": the preview cannot be made (" + e.what() + ")";
            if (!preview.EncodeError || Message(preview.EncodeError) != wrapped)
                Fail("the streamed preview did not fail as the encoder does");
            continue;
        }
        if (preview.EncodeError) Fail("the streamed preview failed: " + Message(preview.EncodeError));
        if (preview.Jpeg != expected) Fail(denoise ? "the smoothed preview differs" : "the plain preview differs");
    }
}

void ReadAndCheck(const std::string& name, View file, TBitmap32& bitmap, SerGeometryMemory& memory,
                  bool preview = false) {
    const SerGeometry g = file.Geometry();
    const bool valid = g.Width >= 1 && g.Height >= 1 && g.PixelDepth >= 1;
    const std::uint64_t pixels = valid ? std::uint64_t(g.Width) * std::uint64_t(g.Height) : 0;
    if (pixels > kLargestFrameRead && pixels <= kMaxImagePixels) return;

    const std::string path = fuzzing::WriteScratchFile(name, file.data, file.size);
    const SerGeometry remembered = memory.Last;
    std::vector<std::string> lines;
    try {
        LoadSerFirstFrame(path, bitmap, memory, [&](const std::string& line) { lines.push_back(line); });
    } catch (const std::runtime_error& e) {
        if (pixels <= kMaxImagePixels) Fail(std::string("refused a frame within the cap: ") + e.what());
        if (std::string(e.what()).rfind(path + ": the image is too large (", 0) != 0)
            Fail(std::string("unexpected message: ") + e.what());
        if (!bitmap.Empty()) Fail("a refused frame left a bitmap");
        if (preview) CheckPreview(path, bitmap, e.what());
        return;
    }
    if (pixels > kMaxImagePixels) Fail("a frame above the pixel cap was read");

    const std::size_t expectedLines = 1 + (g != remembered ? 1 : 0) + (valid ? 0 : 1);
    if (lines.size() != expectedLines || lines[0] != "Processing SER file: " + path)
        Fail("unexpected log lines for " + name);
    if (memory.Last != g) Fail("the geometry was not remembered");
    if (!valid) {
        if (!bitmap.Empty()) Fail("an invalid header left a bitmap");
        if (preview && MakeGrayPreview(path, false).Frame.Valid) Fail("the streamed preview took an invalid header");
        return;
    }
    if (bitmap.Width() != g.Width || bitmap.Height() != g.Height) Fail("the bitmap does not have the header's size");

    const int bytesPerSample = g.PixelDepth == 8 ? 1 : g.PixelDepth == 16 ? 2 : 0;
    auto expected = [&](std::uint64_t i) -> TColor32 {
        if (bytesPerSample == 0) return 0;
        const std::uint64_t at =
            std::uint64_t(kSerHeaderSize) + i * std::uint64_t(bytesPerSample) + std::uint64_t(bytesPerSample - 1);
        return TColor32(file.At(at)) * 0x00010101u;
    };
    const TColor32* bits = bitmap.Bits();
    for (std::uint64_t i = 0; i < pixels; i = i < 4096 || i + 64 >= pixels ? i + 1 : pixels - 64)
        if (bits[i] != expected(i)) Fail("pixel " + std::to_string(i) + " is not frame 1's sample");
    if (preview && pixels <= kLargestFramePreviewed) CheckPreview(path, bitmap, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SerGeometryMemory memory;
    TBitmap32 bitmap;
    ReadAndCheck("input.ser", {data, size}, bitmap, memory, true);
    ReadAndCheck("input.ser", {data, size}, bitmap, memory);
    ReadAndCheck("half.ser", {data, size / 2}, bitmap, memory);
    return 0;
}
