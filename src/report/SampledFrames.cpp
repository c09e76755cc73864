#include "report/SampledFrames.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Bitmap32.h"
#include "platform/JpegEncoder.h"
#include "report/NightReport.h"
#include "ser/AreaShrink.h"
#include "ser/SerTime.h"

namespace quorvale {
namespace {

std::optional<std::pair<unsigned long long, unsigned long long>> FileOf(const std::optional<FileIdentity>& identity) {
    if (!identity) return std::nullopt;
    return std::pair(identity->Device, identity->Inode);
}

// A picture shrunk to fit kReportPictureSide, each output pixel the mean of
// the source pixels it covers (AreaShrink.h), as a JPEG. The frame is
// decoded stretched already: its levels are kept.
ReportPicture EncodePicture(const FrameImage& frame) {
    const ThumbnailSize size = FitThumbnail(frame.Width, frame.Height, kReportPictureSide);
    ShrinkLayout layout;
    layout.SamplesPerUnit = layout.Channels = frame.Channels;
    layout.UnitChannels[0] = {0, 1, 2};
    layout.GridWidth = frame.Width;
    layout.GridHeight = frame.Height;
    AreaShrink shrink(layout, size, frame.Width, 255);
    const std::size_t rowSamples = std::size_t(frame.Width) * std::size_t(frame.Channels);
    for (int y = 0; y < frame.Height; ++y)
        shrink.AddRow(y, 0, frame.Width, frame.Samples.data() + std::size_t(y) * rowSamples);
    const Thumbnail picture = shrink.Finish();

    const bool gray = picture.Channels == 1;
    JpegRowEncoder jpeg(picture.Width, picture.Height,
                        gray ? JpegRowEncoder::Input::Gray : JpegRowEncoder::Input::Colour);
    std::vector<TColor32> pixels(gray ? 0 : std::size_t(picture.Width));
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* row =
            picture.Samples.data() + std::size_t(y) * std::size_t(picture.Width * picture.Channels);
        if (gray) {
            jpeg.WriteRow(row);
            continue;
        }
        for (std::size_t x = 0; x < pixels.size(); ++x) pixels[x] = Color32(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        jpeg.WriteRow(pixels.data());
    }
    return {jpeg.Finish(), size.Width, size.Height, {}};
}

}  // namespace

std::shared_ptr<ReadOnlyFile> CaptureSource::Open() const {
    // A descriptor has no path to compare: what it is open on is what the
    // path named both before and after the open. A file cut short or grown
    // is still the one open, and reads as it is now.
    const auto before = FileOf(IdentityOf(path_));
    const std::lock_guard lock(mutex_);  // the threads that come meanwhile take this open
    if (file_ && before && before == opened_) return file_;
    auto file = std::make_shared<ReadOnlyFile>(path_);
    if (const auto problem = SerHeaderProblem(ReadSerHeader(*file))) throw std::runtime_error(path_ + ": " + *problem);
    const auto after = FileOf(IdentityOf(path_));
    opened_ = before == after ? before : std::nullopt;
    file_ = file;
    return file;
}

std::uint64_t SampledFrames::Estimate(const FrameItem& item) {
    const SerHeader& header = item.Capture->Header();
    const std::uint64_t pixels = std::uint64_t(std::max(header.Width, 0)) * std::uint64_t(std::max(header.Height, 0));
    return item.Picture ? pixels * std::uint64_t(SerPictureChannels(header)) : pixels / 4;
}

FrameResult SampledFrames::Make(const FrameItem& item) {
    const std::shared_ptr<ReadOnlyFile> file = item.Capture->Open();
    const SerHeader& header = item.Capture->Header();
    // The decoders read missing samples as 0; whether any were is told by
    // what the file holds once the frame is read.
    const auto missing = [&] { return item.Frame >= FramesHeld(header, file->Size()); };
    FrameResult result;
    if (item.Picture) {
        const FramePool<FrameImage>::Lease frame(pictures_);
        FrameDecodeOptions options;
        options.Stretch = true;
        DecodeSerFrame(*file, header, item.Frame, options, *frame);
        result.Missing = missing();
        if (!result.Missing) result.Picture = EncodePicture(*frame);
        return result;
    }
    const FramePool<CellPlane>::Lease cells(cells_);
    ReadCellLuminance(*file, header, item.Frame, *cells);
    result.Missing = missing();
    if (result.Missing) return result;
    result.Measures = MeasureFrame({cells->Width, cells->Height, 1, cells->Levels.data(), cells->Width});
    // Positions in the frame's pixels.
    if (result.Measures.X) result.Measures.X = cells->FrameCoordinate(*result.Measures.X);
    if (result.Measures.Y) result.Measures.Y = cells->FrameCoordinate(*result.Measures.Y);
    return result;
}

std::int64_t FramesHeld(const SerHeader& header, std::int64_t size) {
    const std::uint64_t frameBytes = header.FrameBytes().value_or(0);
    const auto held = std::uint64_t(std::max<std::int64_t>(0, size - kSerHeaderSize));
    return std::clamp<std::int64_t>(frameBytes ? std::int64_t(held / frameBytes) : 0, 0,
                                    std::max(header.FrameCount, 0));
}

std::vector<std::optional<double>> SampleTimes(ReadOnlyFile& file, const SerHeader& header,
                                               std::span<const std::int64_t> frames) {
    std::vector<std::optional<double>> times;
    const auto trailer = header.TrailerOffset();
    const auto size = std::uint64_t(std::max<std::int64_t>(file.Size(), 0));
    if (header.FrameCount < 1 || !trailer || *trailer > size || size - *trailer < 8 * std::uint64_t(header.FrameCount))
        return times;
    // Stamps are little-endian, as the header's numbers.
    const auto stamp = [&](std::int64_t frame) -> std::optional<std::int64_t> {
        unsigned char bytes[8];
        if (frame < 0 || frame >= header.FrameCount ||
            file.ReadAt(bytes, sizeof bytes, std::int64_t(*trailer) + 8 * frame) != sizeof bytes)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int b = 7; b >= 0; --b) value = value << 8 | bytes[b];
        return std::int64_t(value);
    };
    const std::optional<std::int64_t> first = stamp(0);
    for (const std::int64_t frame : frames) {
        const std::optional<std::int64_t> at = stamp(frame);
        times.push_back(first && at ? SecondsBetween(*first, *at) : std::nullopt);
    }
    return times;
}

}  // namespace quorvale
