#include "ser/SerInfo.h"

#include <algorithm>
#include <array>
#include <functional>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/TextEncoding.h"

namespace quorvale {
namespace {

// The trailer is read this many stamps at a time, as often as a pass needs.
constexpr std::int64_t kStampsPerRead = 8192;

// Calls `visit` with every interval between neighbouring stamps, in order.
// False, after the intervals before it, at the first that does not fit in
// 64 bits: the trailer is damaged (SerTime.h).
bool ForEachInterval(const SerCapture& capture, const std::function<void(std::int64_t)>& visit) {
    const std::int64_t frames = capture.Header().FrameCount;
    std::int64_t previous = 0;
    for (std::int64_t first = 0; first < frames; first += kStampsPerRead) {
        const std::vector<std::int64_t> stamps = capture.Timestamps(first, kStampsPerRead);
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            if (first + std::int64_t(i) > 0) {
                const auto interval = TickSpan(previous, stamps[i]);
                if (!interval) return false;
                visit(*interval);
            }
            previous = stamps[i];
        }
    }
    return true;
}

// The k-th smallest interval (from 0), found without holding them: each pass
// over the trailer counts the intervals by the next 16 bits of their value,
// among those that share the bits found so far. Nothing when the trailer
// turns out damaged (a file rewritten between passes).
std::optional<std::int64_t> KthInterval(const SerCapture& capture, std::int64_t k) {
    // Unsigned with the sign bit flipped sorts as the signed values do.
    const auto key = [](std::int64_t v) { return std::uint64_t(v) ^ (std::uint64_t(1) << 63); };
    std::uint64_t prefix = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        std::vector<std::int64_t> counts(65536, 0);
        const int known = 48 - shift;  // bits of the key already fixed, from the top
        const bool whole = ForEachInterval(capture, [&](std::int64_t interval) {
            const std::uint64_t bits = key(interval);
            if (known == 0 || bits >> (64 - known) == prefix >> (64 - known)) ++counts[(bits >> shift) & 0xFFFF];
        });
        std::size_t bucket = 0;
        while (bucket < counts.size() && k >= counts[bucket]) k -= counts[bucket++];
        if (!whole || bucket == counts.size()) return std::nullopt;
        prefix |= std::uint64_t(bucket) << shift;
    }
    return std::int64_t(prefix ^ (std::uint64_t(1) << 63));
}

nlohmann::ordered_json OrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<SerTimestampFacts> ReadTimestampFacts(const SerCapture& capture) {
    if (!capture.HasTimestamps()) return std::nullopt;
    const std::int64_t frames = capture.Header().FrameCount;
    SerTimestampFacts facts;
    const std::int64_t first = capture.Timestamps(0, 1).at(0);
    const std::int64_t last = capture.Timestamps(frames - 1, 1).at(0);
    const auto duration = TickSpan(first, last);
    if (!duration) return std::nullopt;
    facts.DurationS = TickSeconds(*duration);
    if (*duration > 0) facts.Fps = double(frames - 1) / facts.DurationS;
    const std::int64_t intervals = frames - 1;
    if (intervals == 0) return facts;

    if (!ForEachInterval(capture, [&](std::int64_t interval) { facts.Backwards += interval < 0 ? 1 : 0; }))
        return std::nullopt;
    // The middle interval, or the mean of the middle two.
    const auto above = KthInterval(capture, intervals / 2);
    const auto below = intervals % 2 == 1 ? above : KthInterval(capture, intervals / 2 - 1);
    if (!below || !above) return std::nullopt;
    const double median = intervals % 2 == 1 ? double(*above) : (double(*below) + double(*above)) / 2;
    if (median <= 0) return facts;
    std::int64_t longest = 0;
    const bool whole = ForEachInterval(capture, [&](std::int64_t interval) {
        if (double(interval) > 1.5 * median) {
            ++facts.DroppedGaps;
            longest = std::max(longest, interval);
        }
    });
    if (!whole) return std::nullopt;
    facts.LongestGapS = TickSeconds(longest);
    return facts;
}

SerInfo ReadSerInfo(const std::string& path) {
    SerInfo info;
    info.Path = path;
    try {
        ReadOnlyFile file(path);
        info.Size = file.Size();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        info.Error = error.what();
        return info;
    }
    try {
        const SerCapture capture(path);
        info.Size = capture.FileSize();
        info.Header = capture.Header();
        info.FramesPresent = capture.FramesPresent();
        info.CutShort = capture.CutShort();
        info.Timestamps = ReadTimestampFacts(capture);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        info.Error = error.what();
    }
    return info;
}

nlohmann::ordered_json SerInfoJson(const SerInfo& info) {
    using Json = nlohmann::ordered_json;
    Json j;
    j["file"] = ValidUtf8(info.Path);
    j["ok"] = info.Ok();
    j["error"] = info.Ok() ? Json(nullptr) : Json(ValidUtf8(info.Error));
    j["size"] = info.Size ? Json(*info.Size) : Json(nullptr);
    const char* const facts[] = {
        "colour",     "width",    "height",       "depth",         "big_endian",  "frames_declared", "frames_present",
        "cut_short",  "observer", "instrument",   "telescope",     "start_local", "start_utc",       "timestamps",
        "duration_s", "fps",      "dropped_gaps", "longest_gap_s", "backwards"};
    if (!info.Ok()) {
        for (const char* key : facts) j[key] = nullptr;
        return j;
    }
    const SerHeader& h = info.Header;
    j["colour"] = h.ColourName();
    j["width"] = h.Width;
    j["height"] = h.Height;
    j["depth"] = h.PixelDepth;
    j["big_endian"] = h.BigEndian();
    j["frames_declared"] = h.FrameCount;
    j["frames_present"] = info.FramesPresent;
    j["cut_short"] = info.CutShort;
    j["observer"] = ValidUtf8(h.Observer);
    j["instrument"] = ValidUtf8(h.Instrument);
    j["telescope"] = ValidUtf8(h.Telescope);
    j["start_local"] = OrNull(SerTimeText(h.StartLocal, false));
    j["start_utc"] = OrNull(SerTimeText(h.StartUtc, true));
    const auto& t = info.Timestamps;
    j["timestamps"] = t.has_value();
    j["duration_s"] = t ? Json(t->DurationS) : Json(nullptr);
    j["fps"] = t && t->Fps ? Json(*t->Fps) : Json(nullptr);
    j["dropped_gaps"] = t ? Json(t->DroppedGaps) : Json(nullptr);
    j["longest_gap_s"] = t ? Json(t->LongestGapS) : Json(nullptr);
    j["backwards"] = t ? Json(t->Backwards) : Json(nullptr);
    return j;
}

}  // namespace quorvale
