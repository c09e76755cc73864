#pragma once
// Which frames of a capture a report reads, and what their measures show:
// the sharpest frame, frames dimmed by a cloud, an object drifting to the
// edge of the field, and the warnings a capture's card carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/FrameMeasures.h"

namespace quorvale {

// A report reads at most this many frames of a capture, whatever its length.
inline constexpr int kMaxSampledFrames = 100;

// Up to `maxSamples` frame indexes (from 0) spread evenly over `frameCount`
// frames, the first and the last included, in increasing order: every
// frame when there are no more than `maxSamples`.
std::vector<std::int64_t> SampleFrames(std::int64_t frameCount, int maxSamples = kMaxSampledFrames);

struct FrameSample {
    std::int64_t Frame = 0;       // numbered from 1, as players number frames
    std::optional<double> TimeS;  // seconds after the first frame, from the timestamps
    FrameMeasures Measures;
};

// A frame darker than this share of the capture's median brightness has had
// a cloud (or a dew cap, or a closing dome) in front of the object.
inline constexpr double kCloudShareOfMedian = 0.5;
// A centre closer than this share of the frame's width or height to an edge
// is about to leave the field.
inline constexpr double kDriftShareOfSide = 0.05;

struct SampleFindings {
    // The sharpest sample (the first of equals) among those neither behind a
    // cloud nor at the edge, or among all when there is none.
    std::optional<std::int64_t> BestFrame;
    std::vector<std::int64_t> CloudFrames;  // in frame order
    std::vector<std::int64_t> DriftFrames;  // in frame order
    double MedianBrightness = 0;
};

SampleFindings ExamineSamples(std::span<const FrameSample> samples, int width, int height);

enum class Warning { CutShort, DroppedFrames, Cloud, Drift, NotACapture };

// "cut-short", "dropped-frames", "cloud", "drift", "not-a-capture".
std::string_view WarningCode(Warning warning);

// "1–3, 7, 8, 10–12": frame numbers in increasing order, runs of three or
// more joined by a dash.
std::string FrameRanges(std::span<const std::int64_t> frames);

}  // namespace quorvale
