#include "ser/SerFolder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "ser/PreviewNaming.h"

namespace quorvale {
namespace {

// Names only: the run needs the time of the one entry in hand, so nothing
// else is looked up.
std::vector<std::string> SerEntryNames(const std::string& dir) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "/" : dir.c_str()), &::closedir);
    if (!handle) return names;
    while (const dirent* e = ::readdir(handle.get())) {
        if (IsSerEntry(e->d_name)) names.emplace_back(e->d_name);
    }
    return names;
}

}  // namespace

int CountSerEntries(const std::string& dir) {
    return int(SerEntryNames(dir).size());
}

std::optional<SerEntry> SerEntryCursor::Next() {
    for (;;) {
        const std::vector<std::string> names = SerEntryNames(dir_);
        const std::string* next = nullptr;
        for (const std::string& name : names) {
            if (last_ && name <= *last_) continue;
            if (!next || name < *next) next = &name;
        }
        if (!next) return std::nullopt;
        last_ = *next;
        struct stat st {};
        const std::string path = JoinPath(dir_, *next);
        // A link that leads nowhere still is an entry; its own time names it.
        if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) return SerEntry{*next, st.st_mtime};
        // Gone between listing and looking: not found, like any removed entry.
    }
}

}  // namespace quorvale
