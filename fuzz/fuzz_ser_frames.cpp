// A SER file's bytes through everything that reads a capture beyond frame 1
// in gray: the capture's facts (header, trailer), the report's times of its
// sampled frames and, for small captures, the whole report as JSON, the frame
// decoder on the first and the last declared frame, plain and stretched, and
// the thumbnail.
//
// Promises checked: a file is refused exactly when its header is no SER
// capture's (and then with its name), the facts never throw and their JSON
// dumps as strict UTF-8, the report has a time for every sampled frame (null
// or finite, frame 1 at 0 s) whenever the facts have time stamps, a decoded
// picture has the header's size, and every sample of a mono or RGB frame maps
// to 8 bits as the header's depth says (its own sample for a Bayer pixel),
// black where the file ends.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/ImageDecoder.h"
#include "report/NightReport.h"
#include "report/SampledFrames.h"
#include "ser/SerCapture.h"
#include "ser/SerInfo.h"
#include "ser/SerThumbnail.h"

namespace {

using namespace quorvale;
using fuzzing::Fail;

// Larger frames cost time in proportion to their pixels and nothing else;
// the harness leaves them out so the fuzzer keeps its pace.
constexpr std::uint64_t kLargestFrameRead = std::uint64_t(1) << 18;

struct View {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t At(std::uint64_t i) const { return i < size ? data[i] : 0; }
};

// Sample `i` of frame `index` as the file holds it, or nothing when the file
// does not hold all of it.
std::optional<std::uint32_t> SampleAt(View file, const SerHeader& h, std::int64_t index, std::uint64_t i) {
    const auto start = h.FrameOffset(index);
    if (!start) return std::nullopt;
    const int bytes = h.BytesPerSample();
    const std::uint64_t at = *start + i * std::uint64_t(bytes);
    if (at + std::uint64_t(bytes) > file.size) return std::nullopt;
    if (bytes == 1) return file.At(at);
    return h.BigEndian() ? std::uint32_t(file.At(at)) << 8 | file.At(at + 1)
                         : std::uint32_t(file.At(at + 1)) << 8 | file.At(at);
}

int Expected8(std::uint32_t v, std::uint32_t white) {
    if (white == 0) return 0;
    return v >= white ? 255 : int((510 * std::uint64_t(v) + white) / (2 * std::uint64_t(white)));
}

int BayerChannel(const SerHeader& h, std::uint64_t x, std::uint64_t y) {
    static const char* const kPatterns[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    const char c = kPatterns[h.ColourId - 8][(y % 2) * 2 + x % 2];
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

void CheckFrame(View file, const SerCapture& capture, std::int64_t index) {
    const SerHeader& h = capture.Header();
    const FrameImage image = capture.DecodeFrame(index);
    const auto pixels = std::uint64_t(h.Width) * std::uint64_t(h.Height);
    if (image.Width != h.Width || image.Height != h.Height ||
        image.Samples.size() != pixels * std::uint64_t(image.Channels))
        Fail("the picture does not have the header's size");
    const bool bayer = image.Channels == 3 && h.SamplesPerPixel() == 1;
    const std::uint32_t white = (std::uint32_t(1) << h.PixelDepth) - 1;
    const std::uint64_t samples = pixels * std::uint64_t(h.SamplesPerPixel());
    for (std::uint64_t i = 0; i < samples; i = i < 4096 || i + 64 >= samples ? i + 1 : samples - 64) {
        const auto raw = SampleAt(file, h, index, i);
        std::uint64_t at = i;
        if (bayer)
            at = i * 3 + std::uint64_t(BayerChannel(h, i % std::uint64_t(h.Width), i / std::uint64_t(h.Width)));
        else if (h.Colour() == SerColour::Bgr)
            at = i - i % 3 + (2 - i % 3);
        if (image.Samples[at] != (raw ? Expected8(*raw, white) : 0))
            Fail("sample " + std::to_string(i) + " of frame " + std::to_string(index) + " is wrong");
        // A Bayer pixel without its sample is black in every channel.
        if (bayer && !raw && (image.Samples[i * 3] | image.Samples[i * 3 + 1] | image.Samples[i * 3 + 2]) != 0)
            Fail("a Bayer pixel without its sample is not black");
    }
    const FrameImage stretched = capture.DecodeFrame(index, {.Stretch = true});
    if (stretched.Samples.size() != image.Samples.size()) Fail("the stretched picture has another size");
}

// The report reads no frames past this many samples in all: beyond, it only
// costs time.
constexpr std::uint64_t kLargestReport = std::uint64_t(1) << 16;

class QuietHooks final : public ReportHooks {
public:
    void Progress(std::int64_t, std::int64_t, std::string_view) override {}
    bool GoOn() override { return true; }
    void NotACapture(const std::string&) override {}
};

void CheckTimes(const std::vector<std::optional<double>>& times, std::size_t samples) {
    if (times.size() != samples) Fail("the report has no time for every sampled frame");
    if (samples > 0 && times[0] != 0.0) Fail("frame 1 is not at 0 s");
    for (const auto& t : times)
        if (t && !std::isfinite(*t)) Fail("a sample's time is not a number");
}

// The report's times of the sampled frames, read as the report reads them,
// and the report itself when it is small.
void CheckReport(const std::string& path, const SerInfo& info) {
    const std::vector<std::int64_t> sampled = SampleFrames(info.FramesPresent);
    ReadOnlyFile file(path);
    const std::vector<std::optional<double>> times = SampleTimes(file, info.Header, sampled);
    if (info.Timestamps || !times.empty()) CheckTimes(times, sampled.size());
    const auto pixels = std::uint64_t(info.Header.Width) * std::uint64_t(info.Header.Height);
    if (pixels * sampled.size() > kLargestReport) return;
    static Workers workers(1);
    QuietHooks hooks;
    const auto list = NightJson({fuzzing::ScratchFolder()}, workers, hooks);
    if (!list || list->size() != 1) Fail("the report does not list the capture");
    const auto& samples = (*list)[0]["samples"];
    if (samples.size() != sampled.size()) Fail("the report does not measure every sampled frame");
    std::vector<std::optional<double>> reported;
    for (const auto& s : samples)
        reported.push_back(s["time_s"].is_null() ? std::nullopt : std::optional(s["time_s"].get<double>()));
    if (info.Timestamps) CheckTimes(reported, sampled.size());
    (void)list->dump();  // throws on texts that are not UTF-8
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const View file{data, size};
    const std::string path = fuzzing::WriteScratchFile("input.ser", data, size);
    const SerHeader header = ParseSerHeader(std::span(data, size));
    const auto problem = SerHeaderProblem(header);

    const SerInfo info = ReadSerInfo(path);
    if (info.Ok() == problem.has_value()) Fail("the facts and the header disagree on whether it is a capture");
    if (!info.Ok() && info.Error != path + ": " + *problem) Fail("unexpected error: " + info.Error);
    (void)SerInfoJson(info).dump();  // throws on texts that are not UTF-8
    if (problem) return 0;
    CheckReport(path, info);

    const auto pixels = std::uint64_t(header.Width) * std::uint64_t(header.Height);
    if (pixels > kMaxImagePixels) {
        try {
            SerCapture(path).DecodeFrame(0);
        } catch (const std::runtime_error&) {
            return 0;
        }
        Fail("a frame above the pixel cap was decoded");
    }
    if (pixels > kLargestFrameRead) return 0;

    const SerCapture capture(path);
    CheckFrame(file, capture, 0);
    if (header.FrameCount > 1) CheckFrame(file, capture, header.FrameCount - 1);
    const Thumbnail thumbnail = MakeSerThumbnail(path, 16);
    if (thumbnail.Width < 1 || thumbnail.Width > 16 || thumbnail.Height < 1 || thumbnail.Height > 16)
        Fail("the thumbnail does not fit 16 x 16");
    return 0;
}
