#pragma once
// The image index shared by playback and the GIF export, and the small rules
// of the player's commands, free of any window so they can be tested alone.
//
// An image entry is an image's size and its full path. The log shows it as
// size key + "=" + path, e.g. "640x480=/night/m42.jpg"; a path may hold "="
// itself (the previews are named "SER-Time=..."). An image group is a
// maximal run of consecutive entries with the same size: one size can form
// several groups when other sizes stand between its runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace quorvale {

std::string MakeSizeKey(int width, int height);  // "640x480"

struct ImageEntry {
    int Width = 0;
    int Height = 0;
    std::string Path;  // the system's bytes

    std::string SizeKey() const { return MakeSizeKey(Width, Height); }
    // The entry as the log shows it: size key "=" path.
    std::string Text() const;
    bool SameSize(const ImageEntry& other) const { return Width == other.Width && Height == other.Height; }
    bool operator==(const ImageEntry&) const = default;
};

struct ImageIndex {
    std::vector<ImageEntry> Entries;  // in listing order
    std::vector<int> GroupStarts;     // the index of each group's first entry, in order
};

// Index of the first entry of every group, in order.
std::vector<int> GroupStartsOf(const std::vector<ImageEntry>& entries);

// Names of the listing that the pattern "*.<extension>" matches, letter case
// ignored, in listing order. Entries of every kind count: a folder named
// "x.jpg" matches too (and then fails to decode, as it should).
std::vector<std::string> MatchingNames(const std::vector<std::string>& listing, std::string_view extension);

// ---- Navigation ------------------------------------------------------------

enum class StepButton { Back10, Back1, Forward10, Forward1 };
// The index a stepping button moves to, or nothing when its bound does not
// hold (no entries, or at the bound). Back 10 needs an index above 10 and
// Forward 10 one below count - 11, so neither lands on the first or last entry.
std::optional<int> SteppedIndex(StepButton button, int currentIndex, int entryCount);
// One forward in a cycle of `count`: after the last (or from any index out of
// range) back to 0. The playback tick moves through the entries this way, the
// jump through the groups.
int NextCyclicIndex(int index, int count);

// ---- Frame delay ------------------------------------------------------------

// The delay field is put back to "1" when it does not read as at least 1.
bool DelayTextNeedsReset(std::string_view text);
// The longest the display blocks the window for one frame. A longer delay
// would leave the window unresponsive for minutes or days.
inline constexpr int kMaxFrameDelayMs = 60'000;
// The wait of one frame: the field's value within [1, kMaxFrameDelayMs].
int FrameDelayMilliseconds(std::string_view text);

// ---- Panel texts -------------------------------------------------------------

std::string LoadCounterText(int processed, int total);                       // "3 / 120"
std::string DisplayCounterText(int currentIndex, int entryCount);            // "Image 1 / 120"
std::string GroupInfoText(int currentGroupIndex, std::string_view sizeKey);  // "Group 2 — Size: 800x600"

}  // namespace quorvale
