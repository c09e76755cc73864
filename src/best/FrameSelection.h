#pragma once
// Which frames of a capture are kept, in which order, and where each is cut:
// the rules of `best`, on the facts of every frame (FrameJudge.h), read
// nothing.
//
// Before ranking a frame is rejected, the first of these that holds:
//   cut-short  the file does not hold it whole;
//   cloud      darker than half the capture's median brightness;
//   torn       rows repeated from the row above, or a band shifted sideways;
//   edge       the object touches the frame's edge, is not found, or cannot
//              be centred in the window.
// The rest are ranked by sharpness (the earlier frame first among equals)
// and the best are kept; the others are `rank`.
//
// The window. Full: the whole frame. Fixed: W x H (at most the frame's
// size). Automatic: the smallest that holds the object of every kept frame
// with a quarter of its size to spare on each side (1.5 times the largest
// object, rounded up to even sizes), at most the frame. Each kept frame's
// window is centred on its object and lies inside the frame; a window that
// spans a whole side of the frame needs no centring along it. A frame can be
// centred when the frame reaches at least half the window beyond its
// centre; the origin is then rounded to whole pixels (to even ones for a
// Bayer pattern, whose colours the origin must keep) and held inside the
// frame, which puts the centre within 2 pixels of the window's middle. The
// automatic window is grown frame by frame, best first: a frame whose object
// would need a window that one of the better frames cannot be centred in,
// or that it cannot be centred in itself, is rejected as edge.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "best/FrameJudge.h"

namespace quorvale {

enum class FrameReason : std::uint8_t { Kept, Edge, Cloud, Torn, CutShort, Rank };

// "edge", "cloud", "torn", "cut-short", "rank"; nothing for a kept frame.
std::optional<std::string_view> ReasonCode(FrameReason reason);

struct KeepRule {
    std::optional<std::int64_t> Count;  // this many frames
    std::int32_t Thousandths = 25'000;  // else this share of the frames present, in thousandths of a per cent
};

struct WindowRule {
    enum class Kind { Automatic, Fixed, Full };
    Kind Is = Kind::Automatic;
    std::int32_t Width = 0, Height = 0;  // for Fixed
};

enum class FrameOrder { Time, Quality };

struct SelectionRules {
    KeepRule Keep;
    WindowRule Window;
    FrameOrder Order = FrameOrder::Time;
};

struct FrameVerdict {
    FrameReason Reason = FrameReason::Rank;
    std::int32_t Order = -1;            // the place in the new file, from 0; -1 when not kept
    std::int32_t CropX = 0, CropY = 0;  // the window's top-left in the frame, when kept
};

struct Selection {
    std::int32_t Width = 0, Height = 0;  // the window
    std::vector<FrameVerdict> Verdicts;  // one per frame of `frames`, then one per frame cut short
    std::vector<std::int64_t> Kept;      // frame indexes (from 0) in the new file's order
};

// How many frames the rule keeps of `present` whole frames: the count (at
// most those present), or the share rounded up.
std::int64_t FramesToKeep(const KeepRule& keep, std::int64_t present);

// The verdicts on `frames` (every whole frame, in order) and on `cutShort`
// frames after them, for a frame of `width` x `height` pixels.
Selection SelectFrames(std::span<const FrameFacts> frames, std::int64_t cutShort, std::int32_t width,
                       std::int32_t height, bool bayer, const SelectionRules& rules);

}  // namespace quorvale
