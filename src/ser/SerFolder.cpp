#include "ser/SerFolder.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "ser/PreviewNaming.h"

namespace quorvale {
namespace {

std::vector<std::string> SerEntryNames(const std::string& dir) {
    std::vector<std::string> names = ListFolder(dir);
    std::erase_if(names, [](const std::string& name) { return !IsSerEntry(name); });
    return names;
}

}  // namespace

void SerEntryCursor::Refresh() {
    const bool changed = watch_.Changed([](std::string_view name) { return IsSerEntry(name); });
    if (listed_once_ && !changed) return;
    listed_ = SerEntryNames(dir_);
    listed_once_ = true;
    ++listings_;
}

int SerEntryCursor::Count() {
    Refresh();
    return int(listed_.size());
}

std::optional<SerEntry> SerEntryCursor::Next() {
    for (;;) {
        // Sorted, so the next entry is the first name after the last one.
        Refresh();
        const auto next = last_ ? std::upper_bound(listed_.begin(), listed_.end(), *last_) : listed_.begin();
        if (next == listed_.end()) return std::nullopt;
        last_ = *next;
        struct stat st {};
        const std::string path = JoinPath(dir_, *next);
        // A link that leads nowhere still is an entry; its own time names it.
        if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) return SerEntry{*next, st.st_mtime};
        // Gone between listing and looking: not found, like any removed entry.
    }
}

std::vector<std::string> SerEntryCursor::Upcoming(std::size_t count) const {
    auto from = last_ ? std::upper_bound(listed_.begin(), listed_.end(), *last_) : listed_.begin();
    const auto to = from + std::ptrdiff_t(std::min(count, std::size_t(listed_.end() - from)));
    return std::vector<std::string>(from, to);
}

}  // namespace quorvale
