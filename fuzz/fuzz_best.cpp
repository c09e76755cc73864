// A SER file's bytes through best: every frame judged, the frames chosen,
// the kept windows written as a new SER file.
//
// Promises checked: a file that is no capture is refused with its header's
// reason; a new file is left exactly when the capture has a kept frame, and
// then it is the capture's header with width, height and frame count
// changed, each kept frame's window (inside the frame, from even pixels for
// a colour pattern) as the input holds its samples, and the kept frames'
// stamps when the input has a whole trailer; nothing else is ever left.
// The window's rule and the order follow from the input's length, so that
// the fuzzer meets all of them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "../tests/support/FileBytes.h"
#include "FuzzSupport.h"
#include "best/BestFrames.h"
#include "platform/FileSystem.h"
#include "ser/SerWriter.h"

namespace {

using namespace quorvale;
using fuzzing::Fail;

// Captures holding more than this are left out, so that the fuzzer keeps
// its pace; their cost grows with their bytes and nothing else.
constexpr std::uint64_t kLargestCapture = std::uint64_t(1) << 20;

class Hooks : public BestHooks {
public:
    explicit Hooks(std::string folder) : folder_(std::move(folder)) {}
    void Progress(std::int64_t, std::int64_t) override {}
    std::string OutputFolder() override { return folder_; }

private:
    std::string folder_;
};

std::string Slice(const std::uint8_t* data, std::size_t size, std::uint64_t at, std::uint64_t count) {
    if (at > size || count > size - at) Fail("a kept frame's bytes lie past the input");
    return std::string(reinterpret_cast<const char*>(data + at), count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLargestCapture) return 0;
    const std::string path = fuzzing::WriteScratchFile("input.ser", data, size);
    const std::string out = fuzzing::ScratchFolder() + "/out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    const SerHeader h = ParseSerHeader(std::span(data, size));

    static Workers workers(1);
    SelectionRules rules;
    rules.Order = size % 2 ? FrameOrder::Quality : FrameOrder::Time;
    if (size % 3 == 1) rules.Window = {WindowRule::Kind::Fixed, 5, 4};
    if (size % 3 == 2) rules.Window = {WindowRule::Kind::Full, 0, 0};
    rules.Keep.Thousandths = 50'000;
    Hooks hooks(out);
    const BestCapture best = MakeBest(path, rules, workers, hooks);

    if (const auto problem = SerHeaderProblem(h)) {
        if (best.Error != path + ": " + *problem) Fail("unexpected error: " + best.Error);
        return 0;
    }
    const std::size_t left = ListFolder(out).size();
    if (!best.Ok()) {
        if (left != 0) Fail("a file was left for a capture that failed: " + best.Error);
        return 0;
    }
    if (left != 1 || best.Output != out + "/input.ser") Fail("not one new file under the capture's name");
    const Selection& s = best.Chosen;
    if (s.Kept.empty() || s.Width < 1 || s.Height < 1 || s.Width > h.Width || s.Height > h.Height)
        Fail("a window that does not fit the frame");

    const std::string written = testing::ReadWholeFile(best.Output);
    const std::uint64_t pixel = std::uint64_t(h.SamplesPerPixel()) * std::uint64_t(h.BytesPerSample());
    const std::uint64_t row = std::uint64_t(s.Width) * pixel, frame = row * std::uint64_t(s.Height);
    const std::uint64_t trailer = *h.TrailerOffset();
    const bool stamps = h.FrameCount > 0 && trailer <= size && size - trailer >= 8 * std::uint64_t(h.FrameCount);
    const std::uint64_t kept = s.Kept.size();
    if (written.size() != 178 + kept * frame + (stamps ? 8 * kept : 0)) Fail("the new file has another length");
    if (written.substr(0, 178) != DerivedSerHeader(std::span(data, 178), s.Width, s.Height, std::int32_t(kept)))
        Fail("the new header is not the capture's with its size and count");
    const bool pattern = h.ColourId != 0 && h.SamplesPerPixel() == 1;
    for (std::uint64_t k = 0; k < kept; ++k) {
        const FrameVerdict& v = s.Verdicts[std::size_t(s.Kept[k])];
        if (v.Reason != FrameReason::Kept || v.Order != std::int32_t(k)) Fail("a kept frame's verdict disagrees");
        if (v.CropX < 0 || v.CropY < 0 || v.CropX + s.Width > h.Width || v.CropY + s.Height > h.Height)
            Fail("a window outside the frame");
        if (pattern && (v.CropX % 2 != 0 || v.CropY % 2 != 0)) Fail("a colour pattern's window on odd pixels");
        const std::uint64_t start = *h.FrameOffset(s.Kept[k]);
        for (std::int32_t y = 0; y < s.Height; ++y) {
            const std::uint64_t from =
                start + (std::uint64_t(v.CropY + y) * std::uint64_t(h.Width) + std::uint64_t(v.CropX)) * pixel;
            if (written.compare(std::size_t(178 + k * frame + std::uint64_t(y) * row), std::size_t(row),
                                Slice(data, size, from, row)) != 0)
                Fail("a kept frame's window is not the capture's samples");
        }
        if (stamps && written.compare(std::size_t(178 + kept * frame + 8 * k), 8,
                                      Slice(data, size, trailer + 8 * std::uint64_t(s.Kept[k]), 8)) != 0)
            Fail("a kept frame's time stamp is not its own");
    }
    return 0;
}
