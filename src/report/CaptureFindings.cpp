#include "report/CaptureFindings.h"

#include <algorithm>
#include <string>

namespace quorvale {

std::vector<std::int64_t> SampleFrames(std::int64_t frameCount, int maxSamples) {
    std::vector<std::int64_t> frames;
    if (frameCount <= 0 || maxSamples <= 0) return frames;
    if (frameCount <= maxSamples || maxSamples == 1) {
        for (std::int64_t i = 0; i < std::min<std::int64_t>(frameCount, maxSamples); ++i) frames.push_back(i);
        return frames;
    }
    // Sample i is frame round(i * (n - 1) / (m - 1)). With n > m the steps
    // are at least one frame, so no frame is taken twice. The product stays
    // below 2^31 x 2^31.
    const std::int64_t last = frameCount - 1, steps = maxSamples - 1;
    for (std::int64_t i = 0; i <= steps; ++i) frames.push_back((2 * i * last + steps) / (2 * steps));
    return frames;
}

SampleFindings ExamineSamples(std::span<const FrameSample> samples, int width, int height) {
    SampleFindings findings;
    if (samples.empty()) return findings;

    std::vector<double> brightness;
    for (const FrameSample& s : samples) brightness.push_back(s.Measures.Brightness);
    std::sort(brightness.begin(), brightness.end());
    const std::size_t middle = brightness.size() / 2;
    findings.MedianBrightness =
        brightness.size() % 2 == 1 ? brightness[middle] : (brightness[middle - 1] + brightness[middle]) / 2;

    for (const FrameSample& s : samples) {
        if (s.Measures.Brightness < kCloudShareOfMedian * findings.MedianBrightness)
            findings.CloudFrames.push_back(s.Frame);
        if (s.Measures.X && s.Measures.Y) {
            // Pixel centres run from 0 to side - 1; the frame's edges lie half
            // a pixel beyond them.
            const double nearestX = std::min(*s.Measures.X + 0.5, width - 0.5 - *s.Measures.X);
            const double nearestY = std::min(*s.Measures.Y + 0.5, height - 0.5 - *s.Measures.Y);
            if (nearestX < kDriftShareOfSide * width || nearestY < kDriftShareOfSide * height)
                findings.DriftFrames.push_back(s.Frame);
        }
    }
    // An object cut by the frame's edge has more limb for its area, and a
    // frame behind a cloud more noise for its light; both score higher
    // though no stacker wants them, so they count only when there is no
    // other frame.
    const auto among = [](const std::vector<std::int64_t>& frames, std::int64_t frame) {
        return std::binary_search(frames.begin(), frames.end(), frame);
    };
    const FrameSample* best = nullptr;
    for (const bool any : {false, true}) {
        for (const FrameSample& s : samples) {
            const bool spoilt = among(findings.DriftFrames, s.Frame) || among(findings.CloudFrames, s.Frame);
            if ((any || !spoilt) && (!best || s.Measures.Sharpness > best->Measures.Sharpness)) best = &s;
        }
        if (best) break;
    }
    findings.BestFrame = best->Frame;
    return findings;
}

std::string_view WarningCode(Warning warning) {
    switch (warning) {
        case Warning::CutShort:
            return "cut-short";
        case Warning::DroppedFrames:
            return "dropped-frames";
        case Warning::Cloud:
            return "cloud";
        case Warning::Drift:
            return "drift";
        case Warning::NotACapture:
            return "not-a-capture";
    }
    return "unknown";
}

std::string FrameRanges(std::span<const std::int64_t> frames) {
    std::string text;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t end = i;
        while (end + 1 < frames.size() && frames[end + 1] == frames[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(frames[i]);
        if (end > i) text += (end == i + 1 ? ", " : "\xE2\x80\x93") + std::to_string(frames[end]);
        i = end + 1;
    }
    return text;
}

}  // namespace quorvale
