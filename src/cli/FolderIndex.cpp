#include "cli/FolderIndex.h"

#include "cli/Interrupt.h"
#include "cli/Progress.h"

namespace quorvale::cli {
namespace {

class CliIndexHooks final : public IndexLoadHooks {
public:
    CliIndexHooks(FolderIndex& index, ProgressLine& progress) : index_(index), progress_(progress) {}

    void Log(const std::string&) override {}
    std::vector<std::string>& ImageGroups() override { return index_.Entries; }
    std::optional<std::vector<int>>& GroupStartIndices() override { return starts_; }
    void SetPosition(int, int, std::string_view) override {}
    void ProgressRange(int maximum) override { progress_.SetTotal(maximum); }
    void ProgressPosition(int position) override { done_ = position; }
    void ProgressFull() override {}
    void Counter(int, int) override {}
    void FileStarted(std::string_view name) override { progress_.Update(done_, name); }
    bool Pump() override { return !Interrupted(); }

    std::vector<int> Starts() const { return starts_.value_or(std::vector<int>{}); }

private:
    FolderIndex& index_;
    ProgressLine& progress_;
    std::optional<std::vector<int>> starts_;
    int done_ = 0;
};

}  // namespace

FolderIndex LoadFolderIndex(const std::string& folder, const std::string& extension, Io& io) {
    FolderIndex index;
    ProgressLine progress(io.Err, io.ErrIsTerminal);
    CliIndexHooks hooks(index, progress);
    index.Result = LoadIndex(folder, extension, hooks);
    index.GroupStarts = hooks.Starts();
    return index;
}

}  // namespace quorvale::cli
