/*
 * Builds size keys and log text, and derives group starts and matching names from lists without
 * changing their order.
 */
#include "index/ImageIndex.h"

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
    // Only neighbours are compared, so sizes A, A, B, A give starts 0, 2, 3; LoadIndex applies the
    // same rule entry by entry.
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

}  // namespace quorvale
