#pragma once
// The index load for the commands that work on an image folder (`gif`,
// `index`): the entries and groups in memory, progress on the terminal,
// Ctrl-C honoured after the file in hand. The load's own log lines are not
// printed; the commands print what they make of the index.

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "index/IndexLoad.h"

namespace quorvale::cli {

struct FolderIndex {
    IndexLoadResult Result = IndexLoadResult::NoFiles;
    ImageIndex Index;
};

// Indexes `folder` for "JPG" or "PNG". Decoder errors propagate.
FolderIndex LoadFolderIndex(const std::string& folder, const std::string& extension, Io& io, Workers& workers);

}  // namespace quorvale::cli
