#pragma once
// The SER entries of a folder, in name order (byte order, as the rest of the
// program lists folders). Entries of every kind count: files, folders, hidden
// ones and links alike.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace quorvale {

struct SerEntry {
    std::string Name;
    std::time_t ModifiedTime = 0;
};

// Walks a folder's SER entries one at a time. Each step sees the folder as it
// is at that moment, so an entry added after the walk began is still found
// when its name comes after the current one, and an entry removed meanwhile is
// not found at all, the way a live folder enumeration behaves while the run
// lets other commands write into the folder between files. Yet the folder is
// listed only once, and again only when its SER entries have changed (files
// of other names, such as the previews the run writes, do not count), so a
// step costs the same in a folder of 5,000 captures as in one of 50.
class SerEntryCursor {
public:
    explicit SerEntryCursor(std::string dir) : dir_(dir), watch_(std::move(dir)) {}

    // The number of SER entries now.
    int Count();
    std::optional<SerEntry> Next();
    // Up to `count` names that came after the current entry in the listing
    // the last Next() made: the files the walk will most likely take next.
    std::vector<std::string> Upcoming(std::size_t count) const;
    // How many times the folder has been listed.
    std::size_t Listings() const { return listings_; }

private:
    void Refresh();

    std::string dir_;
    FolderWatch watch_;  // made before the first listing: misses nothing after it
    std::optional<std::string> last_;
    std::vector<std::string> listed_;  // the SER names of the last listing
    bool listed_once_ = false;
    std::size_t listings_ = 0;
};

}  // namespace quorvale
