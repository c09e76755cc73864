#pragma once
// The small rules of the player's commands, free of any window so they can be
// tested alone: where a stepping button or a tick moves, how the delay field
// reads.

#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

enum class StepButton { Back10, Back1, Forward10, Forward1 };
// The index a stepping button moves to, or nothing when its bound does not
// hold (no entries, or at the bound). Back 10 needs an index above 10 and
// Forward 10 one below count - 11, so neither lands on the first or last entry.
std::optional<int> SteppedIndex(StepButton button, int currentIndex, int entryCount);
// One forward in a cycle of `count`: after the last (or from any index out of
// range) back to 0. The playback tick moves through the entries this way, the
// jump through the groups.
int NextCyclicIndex(int index, int count);

// The delay field is put back to "1" when it does not read as at least 1.
bool DelayTextNeedsReset(std::string_view text);
// The longest the display blocks the window for one frame. A longer delay
// would leave the window unresponsive for minutes or days.
inline constexpr int kMaxFrameDelayMs = 60'000;
// The wait of one frame: the field's value within [1, kMaxFrameDelayMs].
int FrameDelayMilliseconds(std::string_view text);

}  // namespace quorvale
