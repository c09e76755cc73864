#pragma once
// The SER entries of a folder, in name order (byte order, as the rest of the
// program lists folders). Entries of every kind count: files, folders, hidden
// ones and links alike.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quorvale {

struct SerEntry {
    std::string Name;
    std::time_t ModifiedTime = 0;
};

int CountSerEntries(const std::string& dir);

// Walks a folder's SER entries one at a time. Each step looks at the folder as
// it is at that moment, so an entry added after the walk began is still found
// when its name comes after the current one, and an entry removed meanwhile is
// not found at all, the way a live folder enumeration behaves while the run
// lets other commands write into the folder between files.
class SerEntryCursor {
public:
    explicit SerEntryCursor(std::string dir) : dir_(std::move(dir)) {}

    std::optional<SerEntry> Next();
    // Up to `count` names that came after the current entry in the listing
    // the last Next() made: the files the walk will most likely take next.
    std::vector<std::string> Upcoming(std::size_t count) const;

private:
    std::string dir_;
    std::optional<std::string> last_;
    std::vector<std::string> listed_;  // the SER names of the last listing
};

}  // namespace quorvale
