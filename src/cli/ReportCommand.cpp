// quorvale-cli report: one page (or JSON) for every capture of some folders.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "platform/FileSystem.h"
#include "report/NightReport.h"
#include "ser/SerHeader.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {{"json", 0, false}, {"output", 'o', true}};

// Progress over the frames measured, Ctrl-C between frames, and the files
// that are no capture named on standard error as they are found (escaped on
// a terminal).
class CliReportHooks final : public ReportHooks {
public:
    CliReportHooks(Io& io, ProgressLine& progress) : io_(io), progress_(progress) {}

    void Progress(std::int64_t done, std::int64_t total, std::string_view capture) override {
        progress_.SetTotal(int(std::min<std::int64_t>(total, INT32_MAX)));
        progress_.Update(int(std::min<std::int64_t>(done, INT32_MAX)), capture);
    }
    bool GoOn() override { return !Interrupted(); }
    void NotACapture(const std::string& error) override {
        progress_.Wipe();
        io_.Err << kProgramName << ": " << io_.ForErr(error) << "\n" << std::flush;
        ++failures;
    }

    int failures = 0;

private:
    Io& io_;
    ProgressLine& progress_;
};

bool IsSerCapture(const std::string& path) {
    try {
        ReadOnlyFile file(path);
        char start[kSerSignature.size()];
        return file.ReadAt(start, sizeof start, 0) == sizeof start &&
               std::string_view(start, sizeof start) == kSerSignature;
    } catch (const std::exception&) {
        return false;  // nothing there, or nothing readable: not a capture to keep
    }
}

// The page's path: --output names a file, or a folder to write the page
// into; without it, the one folder given gets the page. Where it goes must
// take a new file, which is checked before any capture is read.
std::string PagePath(const std::vector<std::string>& folders, const std::optional<std::string>& output) {
    if (!output) {
        if (folders.size() > 1) throw UsageError("--output is needed with several folders");
        return JoinPath(OutputFolder(folders[0]), kReportFileName);
    }
    if (output->empty()) throw UsageError("the output name is empty");
    std::string path;
    if (DirectoryExists(*output)) {
        path = JoinPath(OutputFolder(*output), kReportFileName);
    } else {
        path = *output;
        CheckOutputFile(path);
    }
    // A mistyped -o must not replace a night's capture with its page.
    if (IsSerCapture(path)) throw std::runtime_error(path + ": a SER capture, which the page would replace");
    return path;
}

int RunReport(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.empty()) throw UsageError("no folder given");
    const bool json = parsed.Has("json");
    if (json && parsed.Has("output")) throw UsageError("--json prints to standard output and takes no --output");
    std::vector<std::string> folders;
    for (const std::string& operand : parsed.Operands) folders.push_back(FolderOperand(operand));
    folders = DistinctFolders(folders);  // "D ./D" is one folder, which takes the page
    const std::string page = json ? std::string() : PagePath(folders, parsed.Value("output"));

    for (const std::string& folder : folders) HintWithoutSerFiles(folder, io);

    const InterruptGuard guard;
    int failures = 0;
    if (json) {
        std::optional<nlohmann::ordered_json> list;
        {
            ProgressLine progress(io.Err, io.ErrIsTerminal);
            CliReportHooks hooks(io, progress);
            list = NightJson(folders, workers, hooks);
            failures = hooks.failures;
        }
        if (!list) return InterruptedStatus();
        io.Out << EscapeJsonForTerminal(list->dump(2)) << "\n" << std::flush;
    } else {
        bool written = false;
        {
            ProgressLine progress(io.Err, io.ErrIsTerminal);
            CliReportHooks hooks(io, progress);
            written = WriteNightPage(folders, page, std::string(kProgramName) + " " + QUORVALE_VERSION, workers, hooks);
            failures = hooks.failures;
        }
        if (!written) return InterruptedStatus();
        io.Out << io.ForOut(page) << "\n" << std::flush;
    }
    return failures > 0 ? kExitFailure : kExitSuccess;
}

}  // namespace

extern const Command kReportCommand = {
    "report",
    "write one HTML page (or JSON) of every SER capture of folders, frames measured",
    "Usage: quorvale-cli report [--json] [-o PATH] DIR...\n"
    "\n"
    "Writes one self-contained HTML page of every SER file (extension \".ser\",\n"
    "exactly) in the DIRs: a summary of the night, then a card per capture in\n"
    "order of start time with a colour picture of frame 1 and of the sharpest\n"
    "frame, the facts of `info`, and charts of sharpness, brightness and the\n"
    "object's position over up to 100 frames spread evenly over the capture\n"
    "(first and last included). Warnings: cut short, dropped frames, a cloud (a\n"
    "frame darker than half the median brightness), drift (the object's centre\n"
    "within 5 % of the frame's edge), a file that is not a capture. Only those\n"
    "frames are read, so a long capture takes no longer than a short one.\n"
    "\n"
    "The page goes to DIR/Quorvale-report.html, or to -o PATH; its path is\n"
    "printed. It opens in any browser with no network, and prints on A4.\n"
    "\n"
    "Options:\n"
    "  --json           print the data as JSON on standard output instead: per\n"
    "                   file the keys of `info --json`, then samples, best_frame\n"
    "                   and warnings (see quorvale-cli(1))\n"
    "  -o, --output PATH  the page's file, or a folder to write it into; needed\n"
    "                   with several folders\n"
    "  --help           show this help\n"
    "\n"
    "Exit status: 0 done, 1 a file is not a capture (it is still listed, and\n"
    "named on standard error) or the page cannot be written, 2 usage error,\n"
    "130 interrupted (Ctrl-C writes nothing).\n",
    RunReport,
};

}  // namespace quorvale::cli
