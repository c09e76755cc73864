#include "best/FrameSelection.h"

#include <algorithm>
#include <cmath>

#include "report/CaptureFindings.h"

namespace quorvale {
namespace {

// The distance from a centre at `c` to the nearer end of a side of `side`
// pixels, whose pixel centres run from 0 to side - 1.
double Room(double c, int side) {
    return std::min(c + 0.5, side - 0.5 - c);
}

// Whether a window of `window` pixels along a side of `side` can be centred
// at `c` inside the frame.
bool Fits(int window, int side, double c) {
    return window >= side || window <= 2 * Room(c, side);
}

// The window's first pixel along a side: centred at `c`, rounded to a whole
// (or even) pixel and held inside the frame.
std::int32_t Origin(double c, int window, int side, bool even) {
    if (window >= side) return 0;
    const double ideal = c - (window - 1) / 2.0;
    const int origin = even ? 2 * int(std::floor(ideal / 2 + 0.5)) : int(std::floor(ideal + 0.5));
    const int most = even ? (side - window) & ~1 : side - window;
    return std::clamp(origin, 0, most);
}

// 1.5 times the object, rounded up to an even size, at most the side: a
// quarter of the object to spare on either side.
int WindowFor(int object, int side) {
    std::int64_t window = (3 * std::int64_t(object) + 1) / 2;
    window += window & 1;
    return int(std::clamp<std::int64_t>(window, 1, side));
}

float MedianBrightness(std::span<const FrameFacts> frames) {
    std::vector<float> levels;
    levels.reserve(frames.size());
    for (const FrameFacts& f : frames) levels.push_back(f.Brightness);
    if (levels.empty()) return 0;
    const std::size_t middle = levels.size() / 2;
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(middle), levels.end());
    const float upper = levels[middle];
    if (levels.size() % 2 == 1) return upper;
    const float lower = *std::max_element(levels.begin(), levels.begin() + std::ptrdiff_t(middle));
    return (lower + upper) / 2;
}

}  // namespace

std::optional<std::string_view> ReasonCode(FrameReason reason) {
    switch (reason) {
        case FrameReason::Kept:
            return std::nullopt;
        case FrameReason::Edge:
            return "edge";
        case FrameReason::Cloud:
            return "cloud";
        case FrameReason::Torn:
            return "torn";
        case FrameReason::CutShort:
            return "cut-short";
        case FrameReason::Rank:
            break;
    }
    return "rank";
}

std::int64_t FramesToKeep(const KeepRule& keep, std::int64_t present) {
    if (present <= 0) return 0;
    if (keep.Count) return std::clamp<std::int64_t>(*keep.Count, 0, present);
    // Frames below 2^31 times at most 100,000 thousandths stay below 2^48.
    const std::int64_t share = std::clamp<std::int64_t>(keep.Thousandths, 0, 100'000);
    return (present * share + 99'999) / 100'000;
}

Selection SelectFrames(std::span<const FrameFacts> frames, std::int64_t cutShort, std::int32_t width,
                       std::int32_t height, bool bayer, const SelectionRules& rules) {
    Selection s;
    const std::size_t count = frames.size();
    s.Verdicts.resize(count + std::size_t(std::max<std::int64_t>(cutShort, 0)));
    for (std::size_t i = count; i < s.Verdicts.size(); ++i) s.Verdicts[i].Reason = FrameReason::CutShort;

    const float cloud = float(kCloudShareOfMedian) * MedianBrightness(frames);
    std::vector<std::int64_t> ranked;
    for (std::size_t i = 0; i < count; ++i) {
        const FrameFacts& f = frames[i];
        FrameReason& reason = s.Verdicts[i].Reason;
        if (f.Brightness < cloud)
            reason = FrameReason::Cloud;
        else if (f.Torn)
            reason = FrameReason::Torn;
        else if (!f.HasObject() || f.Touches)
            reason = FrameReason::Edge;
        else
            ranked.push_back(std::int64_t(i));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](std::int64_t a, std::int64_t b) {
        return frames[std::size_t(a)].Score > frames[std::size_t(b)].Score;
    });

    const auto fits = [&](std::int64_t i, int w, int h) {
        const FrameFacts& f = frames[std::size_t(i)];
        return Fits(w, width, f.X) && Fits(h, height, f.Y);
    };
    const std::int64_t wanted = FramesToKeep(rules.Keep, std::int64_t(count));
    std::vector<std::int64_t> kept;
    switch (rules.Window.Is) {
        case WindowRule::Kind::Full:
        case WindowRule::Kind::Fixed: {
            const bool full = rules.Window.Is == WindowRule::Kind::Full;
            s.Width = full ? width : std::clamp(rules.Window.Width, 1, width);
            s.Height = full ? height : std::clamp(rules.Window.Height, 1, height);
            for (const std::int64_t i : ranked) {
                if (!fits(i, s.Width, s.Height))
                    s.Verdicts[std::size_t(i)].Reason = FrameReason::Edge;
                else if (std::int64_t(kept.size()) < wanted)
                    kept.push_back(i);
            }
            break;
        }
        case WindowRule::Kind::Automatic: {
            // The window grows with each frame taken; each frame taken limits
            // how far it may grow along a side it does not span.
            int w = 0, h = 0;
            double roomX = width, roomY = height;  // twice the least room of the frames taken
            for (const std::int64_t i : ranked) {
                if (std::int64_t(kept.size()) == wanted) break;
                const FrameFacts& f = frames[std::size_t(i)];
                const int nw = std::max(w, WindowFor(f.ObjectWidth, width));
                const int nh = std::max(h, WindowFor(f.ObjectHeight, height));
                const double rx = std::min(roomX, 2 * Room(f.X, width)), ry = std::min(roomY, 2 * Room(f.Y, height));
                if ((nw >= width || nw <= rx) && (nh >= height || nh <= ry)) {
                    kept.push_back(i);
                    s.Verdicts[std::size_t(i)].Reason = FrameReason::Kept;
                    w = nw;
                    h = nh;
                    roomX = rx;
                    roomY = ry;
                } else {
                    s.Verdicts[std::size_t(i)].Reason = FrameReason::Edge;
                }
            }
            s.Width = w;
            s.Height = h;
            // The frames not reached are judged against the window as it is.
            for (const std::int64_t i : ranked)
                if (s.Verdicts[std::size_t(i)].Reason == FrameReason::Rank && w > 0 && !fits(i, w, h))
                    s.Verdicts[std::size_t(i)].Reason = FrameReason::Edge;
            break;
        }
    }

    if (rules.Order == FrameOrder::Time) std::sort(kept.begin(), kept.end());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const FrameFacts& f = frames[std::size_t(kept[k])];
        FrameVerdict& v = s.Verdicts[std::size_t(kept[k])];
        v.Reason = FrameReason::Kept;
        v.Order = std::int32_t(k);  // a capture has fewer than 2^31 frames
        v.CropX = Origin(f.X, s.Width, width, bayer);
        v.CropY = Origin(f.Y, s.Height, height, bayer);
    }
    s.Kept = std::move(kept);
    return s;
}

}  // namespace quorvale
