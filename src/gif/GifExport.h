#pragma once
// The GIF export: every readable entry of the image index becomes a frame,
// in index order, at full size or reduced by the divisor, and the animation
// goes into the working folder under a name no earlier export holds. The
// window's "Save as GIF" and quorvale-cli's `gif` run it.
//
// The index and the working folder live with the caller, and a command run
// inside a pump may change both: the export takes the entry count once, then
// asks for each entry when its turn comes, and for the folder only once the
// frames are done.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gif/GifAnimation.h"
#include "index/ImageIndex.h"
#include "platform/FileWriter.h"
#include "platform/Workers.h"

namespace quorvale {

class GifExportHooks {
public:
    virtual ~GifExportHooks() = default;

    virtual void Log(const std::string& line) = 0;  // UTF-8; paths as the system's bytes
    // The index as it stands now: its length, and the entry at `index`
    // (nothing when the index is shorter).
    virtual std::size_t EntryCount() = 0;
    virtual std::optional<ImageEntry> Entry(std::size_t index) = 0;
    // The folder the file goes to, read once after the last entry.
    virtual std::string OutputFolder() = 0;
    // An abort asked for before the export began does not count.
    virtual void ClearAbortRequest() = 0;
    // The position of the entry about to be converted.
    virtual void ShowPosition(std::size_t position) = 0;
    // Handles whatever is pending; false when an abort has been asked for.
    virtual bool Pump() = 0;
    // Asked right before the file is written: true drops the animation.
    virtual bool Interrupted() { return false; }
};

// An export of a fixed list of entries into a folder, for callers without a
// window (the command line, benchmarks): the log lines are kept, nothing is
// shown, nothing aborts it.
class EntryListExport : public GifExportHooks {
public:
    EntryListExport(std::vector<ImageEntry> entries, std::string folder)
        : Entries(std::move(entries)), Folder(std::move(folder)) {}

    std::vector<ImageEntry> Entries;
    std::string Folder;
    std::vector<std::string> Lines;

    void Log(const std::string& line) override { Lines.push_back(line); }
    std::size_t EntryCount() override { return Entries.size(); }
    std::optional<ImageEntry> Entry(std::size_t index) override {
        if (index >= Entries.size()) return std::nullopt;
        return Entries[index];
    }
    std::string OutputFolder() override { return Folder; }
    void ClearAbortRequest() override {}
    void ShowPosition(std::size_t) override {}
    bool Pump() override { return true; }
};

struct GifExportSettings {
    bool FullResolution = true;
    // The divisor of a reduced export, fixed when the export starts. Nothing
    // when the field's text was not a whole number: the first frame to be
    // reduced then fails with DivisorError, as the conversion would.
    std::optional<int> Divisor = 1;
    std::string DivisorError;
    GifOptions Format;                              // GIF87a unless asked otherwise
    GifQuantizer Quantizer = GifQuantizer::Octree;  // the window's, unless asked otherwise
    // The series of names passes over whatever holds a name, folders too
    // (FirstFreeGifName), as the command line asks; otherwise a folder of the
    // name ends the export with "Cannot create file", as the window has it.
    bool PassOverFolders = false;
};

// The settings of a reduced export by the divisor field's text.
GifExportSettings ReducedExport(std::string_view divisorText);

// The path written, or nothing when there was nothing to write (an empty
// index) or the export was aborted. Errors (an entry that cannot be decoded,
// an index shortened under the export, a divisor that is not a number, a
// file that cannot be written) end it with the exception and no file.
// Entries whose file is gone (or is a folder) are skipped.
// Each frame goes to a temporary file as its turn comes, so memory does not
// grow with the number of frames; the finished file takes the first name of
// the series free at that instant (never replacing a file, not even one
// another export finished a moment before), and the path returned and logged
// is that name. The next entries' frames are made ahead on `workers`; the
// file and what reaches the hooks are the same with any number of threads.
std::optional<std::string> ExportGif(const GifExportSettings& settings, GifExportHooks& hooks, FileOps& files,
                                     Workers& workers);

}  // namespace quorvale
