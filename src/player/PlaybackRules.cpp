/*
 * Works out positions and delays from plain values, keeping no state: steps refuse to pass their
 * bounds, cyclic moves wrap to 0, and unusable delay text counts as 1.
 */
#include "player/PlaybackRules.h"

#include "platform/WholeNumber.h"

namespace quorvale {

std::optional<int> SteppedIndex(StepButton button, int currentIndex, int entryCount) {
    if (entryCount < 1) return std::nullopt;
    // 64-bit so that no index, however stale, overflows the comparisons.
    const long long current = currentIndex;
    const long long count = entryCount;
    switch (button) {
        case StepButton::Back10:
            if (current > 10) return int(current - 10);
            break;
        case StepButton::Back1:
            if (current > 0) return int(current - 1);
            break;
        case StepButton::Forward10:
            // With 30 entries the bound is 19: index 18 moves to 28, but 19 stays put.
            if (current < count - 11) return int(current + 10);
            break;
        case StepButton::Forward1:
            if (current < count - 1) return int(current + 1);
            break;
    }
    return std::nullopt;
}

int NextCyclicIndex(int index, int count) {
    // Widened before adding, so the largest int cannot overflow. A count of 0 also gives 0, so
    // callers must rule out an empty list first.
    const long long next = (long long)index + 1;
    return (next >= count || next < 0) ? 0 : int(next);
}

bool DelayTextNeedsReset(std::string_view text) {
    const auto value = TryStrToInt(text);
    return !value || *value < 1;
}

int FrameDelayMilliseconds(std::string_view text) {
    const auto value = TryStrToInt(text);
    // The same test as DelayTextNeedsReset, so text due for a reset already waits 1 ms.
    if (!value || *value < 1) return 1;
    return *value > kMaxFrameDelayMs ? kMaxFrameDelayMs : *value;
}

}  // namespace quorvale
