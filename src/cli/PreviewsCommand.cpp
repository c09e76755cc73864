// quorvale-cli previews: the conversion run over each folder in turn.
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/SkippingConversion.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"
#include "platform/TextEncoding.h"
#include "ser/ConversionRun.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {
    {"denoise", 0, false}, {"output", 'o', true}, {"colour", 0, false}, {"stretch", 0, false}};

// The run's log goes to standard output line by line, and into the folder's
// Memo.txt at the end: the lines of this run, one per line, in the locale's
// code page as the window writes it.
class CliConversionHooks final : public SkippingConversionHooks {
public:
    CliConversionHooks(Io& io, ProgressLine& progress, bool denoise, PreviewPixels pixels)
        : SkippingConversionHooks(denoise, pixels), io_(io), progress_(progress) {}

    void Log(const std::string& line) override {
        SkippingConversionHooks::Log(line);
        progress_.Wipe();
        io_.Out << io_.ForOut(line) << '\n' << std::flush;
    }
    void ProgressRange(int maximum) override { progress_.SetTotal(maximum); }
    void ProgressPosition(int position) override { done_ = position; }
    void FileStarted(std::string_view name) override { progress_.Update(done_, name); }
    void RunStarted() override { active_ = true; }
    int Failed() const { return failed_; }
    // Saves Memo.txt after a write that ended the run; its own failure is
    // named too.
    void SaveMemoAfterFailure(const std::string& dir) {
        try {
            SaveMemo(dir);
        } catch (...) {
            progress_.Wipe();
            io_.Err << kProgramName << ": " << io_.ForErr(ErrorMessage(std::current_exception())) << '\n';
        }
    }
    bool Pump() override { return active_ && !Interrupted(); }
    void ShowCompletion(const std::string&) override {}  // no box on a command line
    void SaveMemo(const std::string& dir) override {
        std::string text;
        for (const std::string& line : Lines) text += line + "\r\n";
        WriteFileAtomically(JoinPath(dir, kMemoFileName), EncodeLogText(Utf8ToUtf16(text), SystemAnsiCodePage()));
    }

private:
    // A capture that cannot be used is told on standard error too.
    void Failed(const std::string& message) override {
        ++failed_;
        progress_.Wipe();
        io_.Err << kProgramName << ": " << io_.ForErr(message) << '\n';
    }

    Io& io_;
    ProgressLine& progress_;
    bool active_ = false;
    int done_ = 0;
    int failed_ = 0;
};

int RunPreviews(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.empty()) throw UsageError("no folder given");
    if (parsed.Has("stretch") && !parsed.Has("colour")) throw UsageError("--stretch works with --colour only");
    const PreviewPixels pixels = !parsed.Has("colour")   ? PreviewPixels::Gray
                                 : parsed.Has("stretch") ? PreviewPixels::ColourStretched
                                                         : PreviewPixels::Colour;
    const std::optional<std::string> output = parsed.Value("output");
    // Two runs into one folder would replace each other's previews and Memo.txt.
    if (output && parsed.Operands.size() > 1) throw UsageError("--output takes the previews of one folder only");
    std::vector<ConversionFolders> runs;
    for (const std::string& operand : parsed.Operands) runs.emplace_back(FolderOperand(operand));
    for (ConversionFolders& run : runs) run.Output = OutputFolder(output.value_or(run.Captures));

    const InterruptGuard guard;
    // One memory for the whole program, as in the window: a geometry already
    // reported is not reported again for the next folder.
    SerGeometryMemory geometry;
    int failed = 0;
    for (const ConversionFolders& run : runs) {
        HintWithoutSerFiles(run.Captures, io);
        ProgressLine progress(io.Err, io.ErrIsTerminal);
        CliConversionHooks hooks(io, progress, parsed.Has("denoise"), pixels);
        try {
            RunConversion(run, geometry, hooks, SystemFileOps(), workers);
        } catch (const FileWriteError&) {
            // A preview that could not be written ends the command, but the
            // log of what was done is kept where there is room for it.
            hooks.SaveMemoAfterFailure(run.Output);
            throw;
        }
        failed += hooks.Failed();
        if (Interrupted()) return InterruptedStatus();
    }
    if (failed == 0) return kExitSuccess;
    io.Err << kProgramName << ": " << failed << (failed == 1 ? " capture" : " captures") << " could not be converted\n";
    return kExitFailure;
}

}  // namespace

extern const Command kPreviewsCommand = {
    "previews",
    "write a JPEG preview of the first frame of every SER file",
    "Usage: quorvale-cli previews [--denoise] [--colour [--stretch]] [-o OUTDIR] DIR...\n"
    "\n"
    "Writes a JPEG preview of the first frame of every SER file (extension\n"
    "\".ser\", exactly) in each DIR, in turn, next to the capture:\n"
    "SER-Time=<HHmmss>-N°<number>.jpg. The log lines go to standard output and\n"
    "into DIR/Memo.txt. A capture that cannot be read, or that is no capture\n"
    "(no SER signature, a header cut short, an invalid geometry), is named on\n"
    "standard error and gets no preview, and the run goes on with the next; the\n"
    "exit status is then 1. Ctrl-C stops after the file in hand; Memo.txt is\n"
    "still written for that folder, as it is when a preview cannot be written.\n"
    "A folder without .ser files is named on standard error, with the files it\n"
    "has whose extension is .SER or another case.\n"
    "\n"
    "Without --colour the previews are the window's: gray, 16-bit samples by\n"
    "their high byte, depths other than 8 and 16 black. With --colour they show\n"
    "the frame as the camera saw it: Bayer captures demosaiced, RGB and BGR in\n"
    "colour, every depth from 1 to 16 bits scaled to 8, 16-bit words in the\n"
    "header's byte order.\n"
    "\n"
    "Options:\n"
    "  --denoise             smooth each preview with the 3 x 3 filter first\n"
    "  --colour              colour and full-depth previews\n"
    "  --stretch             with --colour: make the frame's brightest sample white\n"
    "  -o, --output OUTDIR   write the previews and Memo.txt into OUTDIR instead\n"
    "                        (one DIR only), under the same names\n"
    "  --help                show this help\n"
    "\n"
    "The folder written to must exist and be writable; that is checked before\n"
    "any capture is read.\n",
    RunPreviews,
};

}  // namespace quorvale::cli
