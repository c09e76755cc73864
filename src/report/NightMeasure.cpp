// The measuring of a night (MeasureNight, NightReport.h): a plan for each
// capture, and one walk over the items of every plan in the page's order.
#include "report/NightReport.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/WorkAhead.h"
#include "report/ReportText.h"
#include "report/SampledFrames.h"

namespace quorvale {
namespace {

// What is read of one capture.
struct CapturePlan {
    // Its file; none for a file that is no capture, and none once it fails
    // or its card is done.
    std::shared_ptr<const CaptureSource> Source;
    std::vector<std::int64_t> Frames;  // measured, from 0, evenly spread (SampleFrames)
    // The seconds of each of Frames after frame 1, read when the capture's
    // turn comes; empty without time stamps.
    std::vector<std::optional<double>> Times;
    // Pictures of frame 1 and of the sharpest frame, only of frames the file
    // holds: a header alone that declares huge frames gets no picture of
    // black.
    bool Pictures = false;
};

// The plan of a capture as it was listed.
CapturePlan PlanOf(const SerInfo& info, bool pictures) {
    CapturePlan plan;
    if (!info.Ok()) return plan;
    plan.Source = std::make_shared<const CaptureSource>(info.Path, info.Header);
    plan.Frames = SampleFrames(info.FramesPresent);
    plan.Pictures = pictures && !plan.Frames.empty();
    return plan;
}

enum class Step { FirstPicture, Measure, BestPicture, Card };

// One step of the walk: a capture's pictures around its measures, then its
// card.
struct Item {
    std::size_t Capture;
    Step Kind;
    std::size_t Sample = 0;  // of a measure: which of the plan's frames
};

class NightMeasure {
public:
    NightMeasure(std::vector<CaptureReport>& night, bool pictures, Workers& workers, ReportHooks& hooks)
        : night_(night),
          hooks_(hooks),
          ahead_(workers, {.Make = [this](const FrameItem& item) { return frames_.Make(item); },
                           .Estimate = SampledFrames::Estimate,
                           .File = [](const FrameItem& item) { return item.Capture->Path(); },
                           .PerThread = kItemsPerThread}) {
        for (std::size_t c = 0; c < night.size(); ++c) {
            const CapturePlan& plan = plans_.emplace_back(PlanOf(night[c].Info, pictures));
            total_ += std::int64_t(plan.Frames.size());
            if (plan.Pictures) items_.push_back({c, Step::FirstPicture});
            for (std::size_t s = 0; s < plan.Frames.size(); ++s) items_.push_back({c, Step::Measure, s});
            if (plan.Pictures) items_.push_back({c, Step::BestPicture});
            items_.push_back({c, Step::Card});
        }
    }

    bool Run(const std::function<void(CaptureReport&)>& done) {
        for (const CaptureReport& report : night_)
            if (!report.Info.Ok()) hooks_.NotACapture(report.Info.Error);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item item = items_[i];
            if (item.Kind == Step::Card) {
                EndCard(item.Capture, done);
                continue;
            }
            ahead_.TopUp(i + 1, items_.size(), [this](std::size_t n) { return AheadOf(items_[n]); });
            if (!Planned(item)) continue;
            if (item.Kind == Step::Measure) hooks_.Progress(measured_, total_, night_[item.Capture].Name);
            try {
                if (item.Kind == Step::Measure)
                    Measure(i, item);
                else
                    Picture(i, item);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& error) {
                Fail(item.Capture, error.what());
            }
            if (!hooks_.GoOn()) return false;
        }
        return true;
    }

private:
    // A picture takes a few measures' time, and the sharpest frame's is made
    // on this thread when its turn comes (only then is the frame known): a
    // few measures a worker ahead keep the workers busy meanwhile.
    static constexpr int kItemsPerThread = 4;

    // Whether the plan still holds the step: nothing more is read of a
    // capture that failed; no frame past those a capture found cut short
    // holds; no sharpest frame without a sample.
    bool Planned(const Item& item) const {
        const CapturePlan& plan = plans_[item.Capture];
        if (!plan.Source) return false;
        switch (item.Kind) {
            case Step::Measure:
                return item.Sample < plan.Frames.size();
            case Step::BestPicture:
                return night_[item.Capture].Findings.BestFrame.has_value();
            default:
                return true;
        }
    }

    // The item a step reads, as things stand now, when it may be made ahead.
    std::optional<FrameItem> AheadOf(const Item& item) const {
        if (!Planned(item)) return std::nullopt;
        const CapturePlan& plan = plans_[item.Capture];
        switch (item.Kind) {
            case Step::FirstPicture:
                return FrameItem{plan.Source, 0, true};
            case Step::Measure:
                return FrameItem{plan.Source, plan.Frames[item.Sample], false};
            default:
                return std::nullopt;
        }
    }

    // The times of the plan's frames, read with its first: the trailer as it
    // is then, not as it was listed.
    void ReadTimes(std::size_t c) {
        CapturePlan& plan = plans_[c];
        if (night_[c].Info.Timestamps)
            plan.Times = SampleTimes(*plan.Source->Open(), plan.Source->Header(), plan.Frames);
    }

    void Measure(std::size_t i, const Item& item) {
        if (item.Sample == 0) ReadTimes(item.Capture);
        CaptureReport& report = night_[item.Capture];
        const CapturePlan& plan = plans_[item.Capture];
        const std::int64_t frame = plan.Frames[item.Sample];
        const FrameResult result = ahead_.Take(i, FrameItem{plan.Source, frame, false});
        if (result.Missing) return CutShort(item.Capture, frame);
        report.Samples.push_back(
            {frame + 1, item.Sample < plan.Times.size() ? plan.Times[item.Sample] : std::nullopt, result.Measures});
        ++measured_;
        if (report.Samples.size() == plan.Frames.size()) Examine(item.Capture);
    }

    void Picture(std::size_t i, const Item& item) {
        CaptureReport& report = night_[item.Capture];
        const bool best = item.Kind == Step::BestPicture;
        const std::int64_t frame = best ? *report.Findings.BestFrame - 1 : 0;
        FrameResult result = ahead_.Take(i, FrameItem{plans_[item.Capture].Source, frame, true});
        if (result.Missing) return CutShort(item.Capture, frame);
        result.Picture.Caption = best ? "Sharpest sampled frame: " + std::to_string(frame + 1) : "Frame 1";
        report.Pictures.push_back(std::move(result.Picture));
    }

    void Examine(std::size_t c) {
        CaptureReport& report = night_[c];
        report.Findings = ExamineSamples(report.Samples, report.Info.Header.Width, report.Info.Header.Height);
    }

    // The file no longer held frame `missing` (from 0) when it was read: it
    // was cut short since it was listed. The capture counts the frames it
    // held as far as they were read (those measured, and more that it still
    // holds now, but never the missing one), has no time stamps (its trailer
    // is gone), and reads no frame past them.
    void CutShort(std::size_t c, std::int64_t missing) {
        CaptureReport& report = night_[c];
        CapturePlan& plan = plans_[c];
        SerInfo& info = report.Info;
        info.Size = plan.Source->Open()->Size();
        const std::int64_t read = report.Samples.empty() ? 0 : report.Samples.back().Frame;
        info.FramesPresent =
            std::min(info.FramesPresent, std::max(read, std::min(missing, FramesHeld(info.Header, *info.Size))));
        info.CutShort = true;
        info.Timestamps.reset();
        plan.Times.clear();
        for (FrameSample& sample : report.Samples) sample.TimeS.reset();
        const auto unread = plan.Frames.begin() + std::ptrdiff_t(report.Samples.size());
        plan.Frames.erase(std::lower_bound(unread, plan.Frames.end(), info.FramesPresent), plan.Frames.end());
        if (!report.Samples.empty()) Examine(c);
    }

    void EndCard(std::size_t c, const std::function<void(CaptureReport&)>& done) {
        plans_[c].Source.reset();  // the file closes once no item ahead holds it
        CaptureReport& report = night_[c];
        report.Warnings = WarningsOf(report);
        done(report);
    }

    // A capture that cannot be read after all (it changed since its facts
    // were read, or a read fails) keeps the error and nothing else.
    void Fail(std::size_t c, const std::string& error) {
        plans_[c].Source.reset();
        CaptureReport& report = night_[c];
        report.Info.Error = error;
        report.Samples.clear();
        report.Pictures.clear();
        report.Findings = {};
        hooks_.NotACapture(error);
    }

    std::vector<CaptureReport>& night_;
    ReportHooks& hooks_;
    std::vector<CapturePlan> plans_;
    std::vector<Item> items_;
    std::int64_t total_ = 0, measured_ = 0;
    SampledFrames frames_;  // before the walk, which waits for the work that uses it when it ends
    WorkAhead<FrameItem, FrameResult> ahead_;
};

}  // namespace

bool MeasureNight(std::vector<CaptureReport>& night, bool pictures, Workers& workers, ReportHooks& hooks,
                  const std::function<void(CaptureReport&)>& done) {
    return NightMeasure(night, pictures, workers, hooks).Run(done);
}

}  // namespace quorvale
