#include "report/NightReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "platform/JpegEncoder.h"
#include "platform/WorkAhead.h"
#include "report/CellLuminance.h"
#include "report/ReportText.h"
#include "ser/AreaShrink.h"
#include "ser/PreviewNaming.h"
#include "ser/SerCapture.h"
#include "ser/SerFrameDecoder.h"

namespace quorvale {
namespace {

// ---- Frames on the workers ----------------------------------------------------

// Frames handed from task to task, so that each refills memory already
// mapped instead of faulting in a fresh frame. The pool holds at most one
// frame per thread that has used it.
template <class Frame>
class FramePool {
public:
    // A frame of the pool, given back when the lease ends.
    class Lease {
    public:
        explicit Lease(FramePool& pool) : pool_(pool), frame_(pool.Take()) {}
        ~Lease() { pool_.Give(std::move(frame_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Frame& operator*() const { return *frame_; }
        Frame* operator->() const { return frame_.get(); }

    private:
        FramePool& pool_;
        std::unique_ptr<Frame> frame_;
    };

private:
    std::unique_ptr<Frame> Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<Frame>();
        auto frame = std::move(free_.back());
        free_.pop_back();
        return frame;
    }
    // Without memory to keep it, the frame is freed instead.
    void Give(std::unique_ptr<Frame> frame) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(frame));
        } catch (...) {
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Frame>> free_;
};

// The memory the workers reuse: pictures for the two of each card, cell
// planes for the frames measured.
struct FramePools {
    FramePool<FrameImage> Pictures;
    FramePool<CellPlane> Cells;
};

// A picture shrunk to fit kReportPictureSide, each output pixel the mean of
// the source pixels it covers (AreaShrink.h), as a JPEG.
ReportPicture EncodePicture(const FrameImage& frame) {
    const ThumbnailSize size = FitThumbnail(frame.Width, frame.Height, kReportPictureSide);
    ShrinkLayout layout;
    layout.SamplesPerUnit = layout.Channels = frame.Channels;
    layout.UnitChannels[0] = {0, 1, 2};
    layout.GridWidth = frame.Width;
    layout.GridHeight = frame.Height;
    AreaShrink shrink(layout, size, frame.Width);
    const std::size_t rowSamples = std::size_t(frame.Width) * std::size_t(frame.Channels);
    for (int y = 0; y < frame.Height; ++y)
        shrink.AddRow(y, 0, frame.Width, frame.Samples.data() + std::size_t(y) * rowSamples);
    // Decoded stretched already: the levels are kept.
    const Thumbnail shrunk = shrink.Finish(255);
    TBitmap32 bitmap(size.Width, size.Height);
    const std::uint8_t* in = shrunk.Samples.data();
    for (int oy = 0; oy < size.Height; ++oy) {
        TColor32* out = bitmap.ScanLine(oy);
        for (int ox = 0; ox < size.Width; ++ox, in += frame.Channels)
            out[ox] = frame.Channels == 1 ? Color32(in[0], in[0], in[0]) : Color32(in[0], in[1], in[2]);
    }
    return {EncodeJpeg(bitmap), size.Width, size.Height, {}};
}

enum class ItemKind { FirstPicture, Measure, BestPicture, Card };

// A capture as the workers read it: each item opens the file for itself.
struct Source {
    std::string Path;
    SerHeader Header;
};

// One piece of work: a frame of a capture, measured or made a picture.
struct ItemKey {
    std::shared_ptr<const Source> Capture;
    std::int64_t Frame = 0;  // from 0
    bool Picture = false;
    bool operator==(const ItemKey&) const = default;
};

struct ItemResult {
    FrameMeasures Measures;
    ReportPicture Picture;
};

// What an item computed ahead holds at most: the frame decoded, for a
// picture, or its luminance in cells of at least 2 x 2 pixels, for a
// measure; the results themselves are small.
std::uint64_t ItemMemory(const ItemKey& key) {
    const SerHeader& header = key.Capture->Header;
    const std::uint64_t pixels = std::uint64_t(std::max(header.Width, 0)) * std::uint64_t(std::max(header.Height, 0));
    return key.Picture ? pixels * std::uint64_t(SerPictureChannels(header)) : pixels / 4;
}

ItemResult ComputeItem(const ItemKey& key, FramePools& pools) {
    ReadOnlyFile file(key.Capture->Path);
    ItemResult result;
    if (key.Picture) {
        const FramePool<FrameImage>::Lease frame(pools.Pictures);
        FrameDecodeOptions options;
        options.Stretch = true;
        DecodeSerFrame(file, key.Capture->Header, key.Frame, options, *frame);
        result.Picture = EncodePicture(*frame);
        return result;
    }
    const FramePool<CellPlane>::Lease cells(pools.Cells);
    ReadCellLuminance(file, key.Capture->Header, key.Frame, *cells);
    result.Measures = MeasureFrame({cells->Width, cells->Height, 1, cells->Levels.data(), cells->Width});
    // Positions in the frame's pixels.
    if (result.Measures.X) result.Measures.X = cells->FrameCoordinate(*result.Measures.X);
    if (result.Measures.Y) result.Measures.Y = cells->FrameCoordinate(*result.Measures.Y);
    return result;
}

// Seconds from frame 1's time stamp to each sampled frame's, read on their
// own: a few bytes each, however long the trailer. None where the span does
// not fit (SerTime.h).
std::vector<std::optional<double>> SampleTimes(const std::string& path, const std::vector<std::int64_t>& frames) {
    const SerCapture capture(path);
    std::vector<std::optional<double>> times;
    if (!capture.HasTimestamps()) return times;
    const std::int64_t first = capture.Timestamps(0, 1).at(0);
    for (const std::int64_t frame : frames) times.push_back(SecondsBetween(first, capture.Timestamps(frame, 1).at(0)));
    return times;
}

}  // namespace

// ---- Listing ---------------------------------------------------------------------

std::vector<CaptureReport> ListNight(const std::vector<std::string>& folders) {
    struct Listed {
        CaptureReport report;
        std::size_t folder;
    };
    std::vector<Listed> listed;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        for (const std::string& name : ListFolder(folders[f])) {
            if (!IsSerEntry(name)) continue;
            Listed entry{{}, f};
            entry.report.Folder = folders[f];
            entry.report.Name = name;
            entry.report.Info = ReadSerInfo(JoinPath(folders[f], name));
            listed.push_back(std::move(entry));
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        const auto ta = StartTicks(a.report.Info), tb = StartTicks(b.report.Info);
        return std::tuple(!ta, ta.value_or(0), a.folder, a.report.Name) <
               std::tuple(!tb, tb.value_or(0), b.folder, b.report.Name);
    });
    std::vector<CaptureReport> night;
    for (Listed& entry : listed) {
        if (!entry.report.Info.Ok()) entry.report.Warnings = {Warning::NotACapture};
        night.push_back(std::move(entry.report));
    }
    return night;
}

// ---- Measuring -------------------------------------------------------------------

bool MeasureNight(std::vector<CaptureReport>& night, bool pictures, Workers& workers, ReportHooks& hooks,
                  const std::function<void(CaptureReport&)>& done) {
    for (const CaptureReport& report : night)
        if (!report.Info.Ok()) hooks.NotACapture(report.Info.Error);

    // Every item of every capture in order, numbered by its place in this
    // list; each capture ends with its card. The sharpest frame is known only
    // once its capture's samples are in, so its picture is never computed
    // ahead.
    struct Item {
        std::size_t Capture;
        ItemKind Kind;
        std::int64_t Frame;  // from 0
    };
    std::vector<Item> items;
    std::vector<std::vector<std::int64_t>> sampled(night.size());
    std::vector<std::shared_ptr<const Source>> sources(night.size());
    std::int64_t total = 0;
    for (std::size_t c = 0; c < night.size(); ++c) {
        if (night[c].Info.Ok()) {
            sources[c] = std::make_shared<const Source>(Source{night[c].Info.Path, night[c].Info.Header});
            sampled[c] = SampleFrames(night[c].Info.FramesPresent);
            total += std::int64_t(sampled[c].size());
            // Pictures only of frames the file holds: a header alone that
            // declares huge frames gets no picture of black.
            const bool framed = pictures && !sampled[c].empty();
            if (framed) items.push_back({c, ItemKind::FirstPicture, 0});
            for (const std::int64_t frame : sampled[c]) items.push_back({c, ItemKind::Measure, frame});
            if (framed) items.push_back({c, ItemKind::BestPicture, -1});
        }
        items.push_back({c, ItemKind::Card, -1});
    }

    // A capture that cannot be read after all (it changed since its facts
    // were read, or a read fails) keeps the error and nothing else.
    const auto fail = [&](std::size_t c, const std::string& error) {
        sources[c].reset();
        night[c].Info.Error = error;
        night[c].Samples.clear();
        night[c].Pictures.clear();
        night[c].Findings = {};
        hooks.NotACapture(error);
    };

    FramePools pools;
    // A picture takes a few measures' time, and the sharpest frame's is made
    // on this thread when its turn comes (only then is the frame known): a
    // few measures a worker ahead keep the workers busy meanwhile.
    constexpr int kItemsPerThread = 4;
    WorkAhead<ItemKey, ItemResult> ahead(workers,
                                         {.Make = [&pools](const ItemKey& key) { return ComputeItem(key, pools); },
                                          .Estimate = ItemMemory,
                                          .File = [](const ItemKey& key) { return key.Capture->Path; },
                                          .PerThread = kItemsPerThread});
    std::int64_t measured = 0;
    std::vector<std::optional<double>> times;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const std::size_t c = item.Capture;
        CaptureReport& report = night[c];
        if (item.Kind == ItemKind::Card) {
            report.Warnings = WarningsOf(report);
            done(report);
            continue;
        }
        ahead.TopUp(i + 1, items.size(), [&](std::size_t n) -> std::optional<ItemKey> {
            const Item& next = items[n];
            if (next.Kind == ItemKind::BestPicture || next.Kind == ItemKind::Card || !sources[next.Capture])
                return std::nullopt;
            return ItemKey{sources[next.Capture], next.Frame, next.Kind != ItemKind::Measure};
        });
        if (!sources[c]) continue;  // failed before
        if (item.Kind == ItemKind::Measure) hooks.Progress(measured, total, report.Name);
        try {
            if (report.Samples.empty() && item.Kind == ItemKind::Measure)
                times = report.Info.Timestamps ? SampleTimes(report.Info.Path, sampled[c])
                                               : std::vector<std::optional<double>>();
            const std::int64_t frame = item.Kind == ItemKind::BestPicture ? *report.Findings.BestFrame - 1 : item.Frame;
            ItemResult result = ahead.Take(i, ItemKey{sources[c], frame, item.Kind != ItemKind::Measure});
            if (item.Kind == ItemKind::Measure) {
                const std::size_t n = report.Samples.size();
                report.Samples.push_back({frame + 1, n < times.size() ? times[n] : std::nullopt, result.Measures});
                ++measured;
                if (report.Samples.size() == sampled[c].size())
                    report.Findings =
                        ExamineSamples(report.Samples, report.Info.Header.Width, report.Info.Header.Height);
            } else {
                result.Picture.Caption = item.Kind == ItemKind::FirstPicture
                                             ? "Frame 1"
                                             : "Sharpest sampled frame: " + std::to_string(frame + 1);
                report.Pictures.push_back(std::move(result.Picture));
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            fail(c, error.what());
        }
        if (!hooks.GoOn()) return false;
    }
    return true;
}

// ---- The page ------------------------------------------------------------------------

namespace {

ReportCard CardOf(CaptureReport& report, bool showFolder) {
    ReportCard card;
    card.Name = report.Name;
    if (showFolder) card.Folder = report.Folder;
    card.Facts = CaptureFacts(report);
    for (const Warning w : report.Warnings) card.Warnings.push_back({w, WarningText(report, w)});
    if (report.Info.Ok()) {
        card.FrameWidth = report.Info.Header.Width;
        card.FrameHeight = report.Info.Header.Height;
        card.Frames = report.Info.FramesPresent;
    }
    card.Samples = std::move(report.Samples);
    card.Findings = std::move(report.Findings);
    card.Pictures = std::move(report.Pictures);
    return card;
}

}  // namespace

bool WriteNightPage(const std::vector<std::string>& folders, const std::string& path, const std::string& generator,
                    Workers& workers, ReportHooks& hooks, FileOps& files) {
    std::vector<CaptureReport> night = ListNight(folders);
    const ReportSummary summary = NightSummary(folders, night, generator);
    AtomicFile page(path, files);
    page.Write(PageStart(summary));
    int index = 0;
    const bool stopped = !MeasureNight(night, true, workers, hooks, [&](CaptureReport& report) {
        page.Write(PageCard(CardOf(report, folders.size() > 1), index++));
    });
    if (stopped) return false;
    page.Write(PageEnd(summary));
    page.Commit();
    return true;
}

}  // namespace quorvale
