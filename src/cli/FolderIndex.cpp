/*
 * Loads a folder's index into memory. LoadIndex calls back into a hooks object that feeds the
 * progress line and reports an interrupt through Pump; what the hooks gathered in Loaded is then
 * moved into the returned FolderIndex, beside the load's result.
 */
#include "cli/FolderIndex.h"

#include "cli/Interrupt.h"
#include "cli/Progress.h"

namespace quorvale::cli {
namespace {

// The index in memory, progress on the terminal, Ctrl-C after the file in hand.
class CliIndexHooks final : public IndexInMemory {
public:
    explicit CliIndexHooks(ProgressLine& progress) : progress_(progress) {}

    void ProgressRange(int maximum) override { progress_.SetTotal(maximum); }
    // Only remembered here; FileStarted draws it together with the file's name.
    void ProgressPosition(int position) override { done_ = position; }
    void FileStarted(std::string_view name) override { progress_.Update(done_, name); }
    bool Pump() override { return !Interrupted(); }

private:
    ProgressLine& progress_;
    int done_ = 0;
};

}  // namespace

FolderIndex LoadFolderIndex(const std::string& folder, const std::string& extension, Io& io, Workers& workers) {
    ProgressLine progress(io.Err, io.ErrIsTerminal);
    CliIndexHooks hooks(progress);
    FolderIndex index;
    index.Result = LoadIndex(folder, extension, hooks, workers);
    index.Index = std::move(hooks.Loaded);
    return index;
}

}  // namespace quorvale::cli
