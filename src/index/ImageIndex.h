#pragma once
// The image index that playback, the GIF export and the command line share:
// the entries of a folder's images in listing order and their groups.
//
// An image entry is an image's size and its full path. The log shows it as
// size key + "=" + path, e.g. "640x480=/night/m42.jpg"; a path may hold "="
// itself (the previews are named "SER-Time=..."). An image group is a
// maximal run of consecutive entries with the same size: one size can form
// several groups when other sizes stand between its runs.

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

}  // namespace quorvale
