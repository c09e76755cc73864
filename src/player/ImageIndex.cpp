#include "player/ImageIndex.h"

#include "platform/WholeNumber.h"

namespace quorvale {

std::string MakeSizeKey(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string MakeImageEntry(std::string_view sizeKey, std::string_view fullPath) {
    std::string entry;
    entry.reserve(sizeKey.size() + 1 + fullPath.size());
    entry.append(sizeKey).append("=").append(fullPath);
    return entry;
}

std::optional<EntryParts> SplitImageEntry(std::string_view entry) {
    const auto equal = entry.find('=');
    if (equal == std::string_view::npos) return std::nullopt;
    return EntryParts{entry.substr(0, equal), entry.substr(equal + 1)};
}

std::string_view SizeKeyOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

std::string_view PathOf(std::string_view entry) {
    const auto equal = entry.find('=');
    return equal == std::string_view::npos ? std::string_view() : entry.substr(equal + 1);
}

bool StartsNewGroup(std::size_t entryCount, std::string_view sizeKey, std::string_view previousSizeKey) {
    return entryCount == 1 || sizeKey != previousSizeKey;
}

std::vector<int> GroupStartsOf(const std::vector<std::string>& entries) {
    std::vector<int> starts;
    std::string_view previous;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view key = SizeKeyOf(entries[i]);
        if (StartsNewGroup(i + 1, key, previous)) {
            starts.push_back(int(i));
            previous = key;
        }
    }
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
            if (current < count - 11) return int(current + 10);
            break;
        case StepButton::Forward1:
            if (current < count - 1) return int(current + 1);
            break;
    }
    return std::nullopt;
}

int NextCyclicIndex(int index, int count) {
    const long long next = (long long)index + 1;
    return (next >= count || next < 0) ? 0 : int(next);
}

bool DelayTextNeedsReset(std::string_view text) {
    const auto value = TryStrToInt(text);
    return !value || *value < 1;
}

int FrameDelayMilliseconds(std::string_view text) {
    const auto value = TryStrToInt(text);
    if (!value || *value < 1) return 1;
    return *value > kMaxFrameDelayMs ? kMaxFrameDelayMs : *value;
}

std::string LoadCounterText(int processed, int total) {
    return std::to_string(processed) + " / " + std::to_string(total);
}

std::string DisplayCounterText(int currentIndex, int entryCount) {
    return "Image " + std::to_string((long long)currentIndex + 1) + " / " + std::to_string(entryCount);
}

std::string GroupInfoText(int currentGroupIndex, std::string_view sizeKey) {
    return "Group " + std::to_string((long long)currentGroupIndex + 1) + " \u2014 Size: " + std::string(sizeKey);
}

}  // namespace quorvale
