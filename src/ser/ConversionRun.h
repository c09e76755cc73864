#pragma once
// The batch conversion run over one folder: one JPEG preview per SER entry,
// named after the capture's time and its number in the run, smoothed when
// the denoise option is on, then the log saved as Memo.txt. The window's
// Start command and quorvale-cli's `previews` both run it.
//
// The caller owns everything that outlives the run and everything a command
// nested in the pump may change; the run reaches it only through the hooks,
// and reads it again whenever it is needed: the denoise option for every
// file, the go-on state after every pump.

#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileWriter.h"
#include "platform/Workers.h"
#include "ser/SerReader.h"

namespace quorvale {

class ConversionHooks {
public:
    virtual ~ConversionHooks() = default;

    // Appends one line (UTF-8; paths as the system's bytes) to the log.
    virtual void Log(const std::string& line) = 0;
    // The "Denoise JPGs" option as it stands now.
    virtual bool Denoise() = 0;
    // How the previews' pixels are made; asked once, when the run starts.
    // The window's previews are gray.
    virtual PreviewPixels Pixels() { return PreviewPixels::Gray; }
    // Progress over the SER entries: the run starts at 0 of `maximum`,
    // reports the count handled after each file, and 0 when it completes.
    virtual void ProgressRange(int maximum) = 0;
    virtual void ProgressPosition(int position) = 0;
    // The SER file about to be read (its name in the folder).
    virtual void FileStarted(std::string_view /*name*/) {}
    // A SER file that cannot be made into a preview: it cannot be opened or
    // read, its frame is too large, the JPEG cannot hold it. Returns whether
    // the run goes on with the next file (the number of this one used up, as
    // for a rejected header); by default it does not, and the run ends with
    // the error, as in the window.
    virtual bool SkipFailedFile(const std::string& /*path*/, const std::exception_ptr& /*error*/) { return false; }
    // A file that is no whole capture by the rules `info` applies (`problem`
    // says why), told after its log lines; `readable` when the window's
    // reader makes a preview of it all the same (a file without the
    // signature, a header cut short). Returns whether to leave it without
    // one, its number used up; by default the file is read as the window
    // has always read it.
    virtual bool RefuseCapture(const std::string& /*path*/, const std::string& /*problem*/, bool /*readable*/) {
        return false;
    }
    // The run has started: the caller's stop flag is cleared (and Pump says
    // so until a Stop).
    virtual void RunStarted() = 0;
    // Handles whatever is pending (another command may run inside); returns
    // whether the run goes on. Called once after every SER file.
    virtual bool Pump() = 0;
    // The box at the end of the run; returns when it is closed.
    virtual void ShowCompletion(const std::string& text) = 0;
    // Saves the log as Memo.txt in `dir`.
    virtual void SaveMemo(const std::string& dir) = 0;
};

// A run that only keeps its log lines, for callers without a window: no box,
// no progress, no stop, and SaveMemo left to whoever needs it.
class LoggedConversion : public ConversionHooks {
public:
    explicit LoggedConversion(bool denoise = false, PreviewPixels pixels = PreviewPixels::Gray)
        : denoise_(denoise), pixels_(pixels) {}

    std::vector<std::string> Lines;

    void Log(const std::string& line) override { Lines.push_back(line); }
    bool Denoise() override { return denoise_; }
    PreviewPixels Pixels() override { return pixels_; }
    void ProgressRange(int) override {}
    void ProgressPosition(int) override {}
    void RunStarted() override {}
    bool Pump() override { return true; }
    void ShowCompletion(const std::string&) override {}
    void SaveMemo(const std::string&) override {}

private:
    bool denoise_;
    PreviewPixels pixels_;
};

// Where a run reads and writes: the SER entries of `Captures`, the previews
// and Memo.txt into `Output` (folder paths without a trailing "/").
struct ConversionFolders {
    // Implicit on purpose: a folder alone is a run in place, as the window
    // makes it.
    ConversionFolders(std::string inPlace) : Captures(inPlace), Output(std::move(inPlace)) {}
    ConversionFolders(std::string captures, std::string output)
        : Captures(std::move(captures)), Output(std::move(output)) {}

    std::string Captures;
    std::string Output;
};

// Converts every SER entry of the captures folder.
// `geometry` is the memory of the last geometry logged, which survives from
// run to run. Errors of a file (it cannot be opened, its frame is too large,
// the preview cannot be made) end the run at once with the exception unless
// the hooks skip the file; a preview that cannot be written always ends it.
// Nothing after an error that ends the run is written, Memo.txt included.
// A preview that cannot be written is tried once more, after all the work
// ahead has let go of what it held (the disk space of its temporary files
// above all), so that a full disk stops the run at the same file whatever
// the number of threads.
// The next files are read, smoothed, encoded and written to temporary files
// flushed to disk ahead on `workers`, within the pool's memory budget, which
// may therefore call `files` too; each takes its name in its turn. The files
// written and what reaches the hooks are the same with any number of threads.
void RunConversion(const ConversionFolders& folders, SerGeometryMemory& geometry, ConversionHooks& hooks,
                   FileOps& files, Workers& workers);

// One SER file converted as the run converts each of its files, for a
// caller that takes them one at a time (a folder watched for captures): the
// same lines, the same preview, named after `modified` and `counter`, into
// `output`, and the same calls of the hooks (FileStarted, RefuseCapture,
// SkipFailedFile; not RunStarted, Pump, progress, the box or SaveMemo).
// Returns the preview's path, or nothing when the file got none. Errors
// leave as they end a run.
std::optional<std::string> ConvertSerFile(const std::string& path, std::time_t modified, const std::string& counter,
                                          const std::string& output, SerGeometryMemory& geometry,
                                          ConversionHooks& hooks, FileOps& files = SystemFileOps());

}  // namespace quorvale
