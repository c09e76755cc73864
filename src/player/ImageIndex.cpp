/*
 * Works only on values passed in: groups image entries by size, filters names, steps through
 * indexes, reads the delay field and builds panel texts. No state is kept here, so the caller
 * holds the current index. Indexes count from 0, and the counter texts add 1 for display.
 */
#include "player/ImageIndex.h"

#include "platform/WholeNumber.h"

namespace quorvale {

std::string MakeSizeKey(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string ImageEntry::Text() const {
    std::string text = SizeKey();
    text.reserve(text.size() + 1 + Path.size());
    return text.append("=").append(Path);
}

std::vector<int> GroupStartsOf(const std::vector<ImageEntry>& entries) {
    std::vector<int> starts;
    // Only neighbours are compared: sizes A, A, B, A give starts 0, 2, 3.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || !entries[i].SameSize(entries[i - 1])) starts.push_back(int(i));
    return starts;
}

std::vector<std::string> MatchingNames(const std::vector<std::string>& listing, std::string_view extension) {
    std::vector<std::string> names;
    for (const std::string& name : listing)
        if (HasExtensionIgnoringCase(name, extension)) names.push_back(name);
    return names;
}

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
            // With 120 entries the bound is 109: index 108 moves to 118, while 109 gives nothing.
            if (current < count - 11) return int(current + 10);
            break;
        case StepButton::Forward1:
            if (current < count - 1) return int(current + 1);
            break;
    }
    return std::nullopt;
}

int NextCyclicIndex(int index, int count) {
    // Widened before adding, so the largest int wraps to 0 instead of overflowing. A count of 0
    // also gives 0.
    const long long next = (long long)index + 1;
    return (next >= count || next < 0) ? 0 : int(next);
}

bool DelayTextNeedsReset(std::string_view text) {
    const auto value = TryStrToInt(text);
    return !value || *value < 1;
}

int FrameDelayMilliseconds(std::string_view text) {
    const auto value = TryStrToInt(text);
    // Text beyond the int range has no value, so "3000000000" gives 1, whereas "90000" is cut to
    // 60000.
    if (!value || *value < 1) return 1;
    return *value > kMaxFrameDelayMs ? kMaxFrameDelayMs : *value;
}

std::string LoadCounterText(int processed, int total) {
    return std::to_string(processed) + " / " + std::to_string(total);
}

std::string DisplayCounterText(int currentIndex, int entryCount) {
    // Widened so that adding 1 cannot overflow, even at the largest int.
    return "Image " + std::to_string((long long)currentIndex + 1) + " / " + std::to_string(entryCount);
}

std::string GroupInfoText(int currentGroupIndex, std::string_view sizeKey) {
    return "Group " + std::to_string((long long)currentGroupIndex + 1) + " \u2014 Size: " + std::string(sizeKey);
}

}  // namespace quorvale
