#pragma once
// The index load: every file of a folder whose name ends in the extension
// (any letter case), in listing order, becomes an image entry (its size and
// full path), and the runs of equal sizes become image groups. The player's
// play commands and quorvale-cli's `gif` and `index` run it.
//
// The index lives with the caller, and another command may replace it
// between files (a nested load, above all): the load reaches it only
// through the hooks and asks for it anew after every pump, never keeping a
// reference into it across one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/ImageIndex.h"
#include "platform/Workers.h"

namespace quorvale {

class IndexLoadHooks {
public:
    virtual ~IndexLoadHooks() = default;

    virtual void Log(const std::string& line) = 0;  // UTF-8; paths as the system's bytes
    // The index, as it stands at the moment of the call.
    virtual ImageIndex& Index() = 0;
    // The position after a completed load: entry 0 of group 0.
    virtual void SetPosition(int currentIndex, int currentGroupIndex, std::string_view currentGroupKey) = 0;
    // Progress over the matching files: 0 of `maximum`, then one more per
    // file, and full at the end (whatever range the bar has by then).
    virtual void ProgressRange(int maximum) = 0;
    virtual void ProgressPosition(int position) = 0;
    virtual void ProgressFull() = 0;
    // After each file: how many are done of how many counted.
    virtual void Counter(int processed, int total) = 0;
    // The file about to be read (its name in the folder).
    virtual void FileStarted(std::string_view /*name*/) {}
    // Handles whatever is pending; false ends the load after the file in
    // hand (the window never asks that: a load cannot be cancelled).
    virtual bool Pump() = 0;
};

// An index held in memory, for callers without a window (the command line,
// benchmarks): the entries and groups, the log lines, nothing shown.
class IndexInMemory : public IndexLoadHooks {
public:
    ImageIndex Loaded;
    std::vector<std::string> Lines;

    void Log(const std::string& line) override { Lines.push_back(line); }
    ImageIndex& Index() override { return Loaded; }
    void SetPosition(int, int, std::string_view) override {}
    void ProgressRange(int) override {}
    void ProgressPosition(int) override {}
    void ProgressFull() override {}
    void Counter(int, int) override {}
    bool Pump() override { return true; }
};

enum class IndexLoadResult {
    Loaded,       // entries were found; the position is on entry 0
    NoFiles,      // nothing matched
    NoneListed,   // files were counted but none was listed the second time
    Interrupted,  // the pump asked to stop
};

// Indexes `dir` (a folder path without a trailing "/") for `extension`
// ("JPG", "PNG"). A file that cannot be opened or decoded ends the load with
// its error: the entries before it stay, the position is not touched. The
// sizes of the next files are read ahead on `workers`; what reaches the
// hooks, and when, is the same with any number of threads.
IndexLoadResult LoadIndex(const std::string& dir, std::string_view extension, IndexLoadHooks& hooks, Workers& workers);

}  // namespace quorvale
