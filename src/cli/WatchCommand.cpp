// quorvale-cli watch: a capture folder watched through the night, each
// capture previewed, measured and told the moment it is complete.
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/SkippingConversion.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"
#include "report/NightReport.h"
#include "ser/ConversionRun.h"
#include "ser/ConversionTexts.h"
#include "watch/SystemWatch.h"
#include "watch/WatchNight.h"
#include "watch/WatchRun.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {{"colour", 0, false}, {"stretch", 0, false}, {"denoise", 0, false},
                                   {"report", 0, false}, {"output", 'o', true}, {"settle", 0, true},
                                   {"new", 0, false}};

constexpr int kDefaultSettle = 10;  // seconds

// One capture's conversion: its lines, kept for Memo.txt, and why it got no
// preview, for its line.
class CaptureConversion final : public SkippingConversionHooks {
public:
    using SkippingConversionHooks::SkippingConversionHooks;

    // Empty as long as nothing failed. A later failure replaces an earlier one, and the text lacks
    // the ERROR wording that the log line gets.
    std::optional<std::string> Problem;

private:
    void Failed(const std::string& message) override { Problem = message; }
};

struct WatchOptions {
    std::string Captures, Output;
    bool Denoise = false;
    PreviewPixels Pixels = PreviewPixels::Gray;
};

// A preview written for a capture's number, to be replaced when the capture
// changes.
struct WrittenPreview {
    std::string Path;
    // These tell the file itself from its name, so a different file found later under the same
    // path is not deleted as ours.
    unsigned long long Device = 0, Inode = 0;
};

// Turns the events of RunWatch into previews, log lines, cards and console lines. A capture that
// fails, or a Memo.txt or page that cannot be saved, is told and the watch continues. It keeps
// references to the options and the night, so both must outlive it.
class CliWatchHooks final : public WatchHooks {
public:
    CliWatchHooks(Io& io, const WatchOptions& options, WatchNight& night) : io_(io), options_(options), night_(night) {}

    void Complete(const CompleteCapture& capture) override {
        // Nothing may leave here: whatever goes wrong is this capture's.
        try {
            Handle(capture);
        } catch (...) {
            // Goes to standard output, as the capture's ordinary line would, so a capture that
            // fails midway is still told there.
            Tell(LocalClockText(std::time(nullptr)) + " ERROR: " + JoinPath(options_.Captures, capture.Name) + ": " +
                 ErrorMessage(std::current_exception()));
        }
    }
    // The page is there from the start, for a browser to open at once.
    void Watching() override {
        // Written to standard error, which leaves standard output to the lines about captures.
        io_.Err << kProgramName << ": watching " << io_.ForErr(options_.Captures);
        if (options_.Output != options_.Captures) io_.Err << ", writing into " << io_.ForErr(options_.Output);
        io_.Err << "; Ctrl-C stops\n" << std::flush;
        SavePage(true);
    }
    // The number is the key Handle gave to Card. The entry in previews_ stays.
    void Removed(const std::string&, int number) override { night_.Uncard(number); }
    void Publish() override {
        // Gone with the folder watched (in place): its end tells.
        if (!DirectoryExists(options_.Output)) return;
        // Caught apart from the page, so a Memo.txt that cannot be saved does not keep the page
        // from being brought up to date.
        try {
            night_.SaveMemo();
        } catch (...) {
            Diagnose(ErrorMessage(std::current_exception()));
        }
        SavePage(true);
    }
    bool GoOn() override { return !Interrupted(); }
    // The page once the watch is over: the one `report` writes, no longer
    // reloading.
    void Finish() { SavePage(false); }

private:
    void SavePage(bool watching) {
        // Without a page asked for, or with the output folder gone, there is nothing to save and
        // nothing to tell. This lets Finish be called however the watch ended.
        if (!night_.HasPage() || !DirectoryExists(options_.Output)) return;
        try {
            night_.SavePage(watching);
        } catch (...) {
            Diagnose(ErrorMessage(std::current_exception()));
        }
    }
    // Converts first, then logs, measures, cards and tells. A failed conversion does not stop the
    // later steps; an exception from logging or measuring leaves for Complete, which tells it in
    // place of the line.
    void Handle(const CompleteCapture& capture) {
        const std::string path = JoinPath(options_.Captures, capture.Name);
        // A fresh object for each capture, so its Lines and Problem never carry over from the one
        // before.
        CaptureConversion conversion(options_.Denoise, options_.Pixels);
        std::optional<std::string> preview;
        try {
            preview = ConvertSerFile(path, Seconds(capture.Identity.ModifiedNs), capture.Counter, options_.Output,
                                     geometry_, conversion);
        } catch (...) {
            // A preview that cannot be written (a full disk): the night goes
            // on, and the next capture may find room again.
            const std::string message = ErrorMessage(std::current_exception());
            // Added to the lines directly, in the wording SkipFailedFile uses, so Memo.txt shows
            // both kinds of failure alike. Lines logged before the exception are kept ahead of it.
            conversion.Lines.push_back("ERROR: " + message + " - Skipping!");
            conversion.Problem = message;
        }
        // Without a new preview the earlier one, if any, stays on disk and in previews_.
        if (preview) Replaced(capture.Number, *preview);
        // Logged before measuring, so the conversion's lines are kept for Memo.txt even if Measure
        // throws.
        night_.Log(conversion.Lines);

        const CaptureReport report = night_.Measure(capture.Name);
        std::string line = night_.Line(report, capture.Again, std::time(nullptr));
        // Added only when the report's Info is good, that is, when the capture could be described
        // but its preview failed. Otherwise the line stays as night_.Line made it.
        if (conversion.Problem && report.Info.Ok()) line += "; no preview: " + *conversion.Problem;
        try {
            night_.Card(capture.Number, report);
        } catch (...) {
            // A card that fails costs only the card: the line below is still told.
            Diagnose(ErrorMessage(std::current_exception()));
        }
        Tell(line);
    }

    // The capture's earlier preview goes when its new one has another name
    // (the capture's time changed), as long as it is still the file written.
    void Replaced(int number, const std::string& path) {
        // For example, capture 3 was written as A and now as B: A is removed if its device and
        // inode are still the recorded ones, then B is recorded. If both names are the same,
        // nothing is removed.
        const std::optional<FileIdentity> now = IdentityOf(path);
        const auto found = previews_.find(number);
        if (found != previews_.end() && found->second.Path != path) {
            const std::optional<FileIdentity> old = IdentityOf(found->second.Path);
            if (old && old->Device == found->second.Device && old->Inode == found->second.Inode)
                ::unlink(found->second.Path.c_str());
        }
        // Recorded again even under an unchanged name, because writing the preview anew may have
        // given that name another inode.
        if (now) previews_[number] = {path, now->Device, now->Inode};
    }

    // Rounds down, also before 1970, where integer division alone would round towards zero:
    // -1,500,000,000 ns divides to -1 with a negative remainder and gives -2, while 1,500,000,000
    // ns gives 1.
    static std::time_t Seconds(long long ns) {
        return std::time_t(ns / 1'000'000'000 - (ns % 1'000'000'000 < 0 ? 1 : 0));
    }

    // Flushed line by line, so someone following the output through a pipe or a file sees each
    // capture as it is told.
    void Tell(const std::string& line) { io_.Out << io_.ForOut(line) << '\n' << std::flush; }
    void Diagnose(const std::string& message) {
        io_.Err << kProgramName << ": " << io_.ForErr(message) << '\n' << std::flush;
    }

    Io& io_;
    const WatchOptions& options_;
    WatchNight& night_;
    // One memory for the whole watch, handed to each conversion, as `previews` shares one among
    // its folders.
    SerGeometryMemory geometry_;
    // Keyed by the capture's number, which stays with it when its preview's name changes.
    std::map<int, WrittenPreview> previews_;
};

// Checks the usage and both folders first, then sets up interrupts, the source, the night and the
// hooks, and stays in RunWatch until the watch ends. The locals are destroyed in reverse order, so
// the hooks go before the night and the options they refer to.
int RunWatchCommand(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.empty()) throw UsageError("no folder given");
    if (parsed.Operands.size() > 1) throw UsageError("watch takes one folder");
    if (parsed.Has("stretch") && !parsed.Has("colour")) throw UsageError("--stretch works with --colour only");
    // The value is read only once the option is known to be present; otherwise the default holds.
    // It must be a whole number from 1 to 3600.
    const int settle =
        parsed.Has("settle") ? WholeNumberOption("settle", *parsed.Value("settle"), 1, 3600) : kDefaultSettle;
    WatchOptions options;
    options.Captures = FolderOperand(parsed.Operands[0]);
    // Without --output the captures' own folder takes the output, and it passes through the same
    // OutputFolder call as a folder given by the user.
    options.Output = OutputFolder(parsed.Value("output").value_or(options.Captures));
    options.Denoise = parsed.Has("denoise");
    options.Pixels = !parsed.Has("colour")   ? PreviewPixels::Gray
                     : parsed.Has("stretch") ? PreviewPixels::ColourStretched
                                             : PreviewPixels::Colour;

    // Stands before the source, which is given the interrupt descriptor, and outlives it, the
    // night and the hooks.
    const InterruptGuard guard;
    // Watched before the folder is first listed, so nothing written after
    // that is missed.
    SystemWatchSource source(options.Captures, InterruptWakeFd());
    WatchSettings settings;
    settings.Settle = std::chrono::seconds(settle);
    settings.OnlyNew = parsed.Has("new");
    // An empty text means the folder is not polled and nothing is printed. "no notices" is a fixed
    // word with its own sentence; any other text is put into the message as it is. Poll counts
    // milliseconds, so 2000 is shown as 2 s.
    if (const std::string kind = source.PolledBecause(); !kind.empty())
        io.Err << kProgramName << ": " << io.ForErr(options.Captures) << ": "
               << (kind == "no notices" ? "the system gives no change notices here"
                                        : "on " + kind + ", where other computers' changes are not told")
               << ": listed every " << settings.Poll.count() / 1000
               << " s, a capture counts as complete once unchanged for " << settle << " s\n"
               << std::flush;

    WatchNight night(
        {options.Captures, options.Output, parsed.Has("report"), std::string(kProgramName) + " " + QUORVALE_VERSION},
        workers);
    // Logged once, before the watch starts, so it stands ahead of every capture's lines in
    // Memo.txt.
    if (options.Denoise) night.Log({std::string(kDenoiseLine)});
    CliWatchHooks hooks(io, options, night);
    SystemWatchClock clock;
    const WatchEnd end = RunWatch(settings, source, clock, hooks);
    // Called for either end, before the status is chosen, so the last page saved is one that no
    // longer reloads.
    hooks.Finish();
    if (end == WatchEnd::FolderGone) {
        io.Err << kProgramName << ": " << io.ForErr(options.Captures)
               << ": the folder is gone (removed, moved or its disk unmounted)\n";
        return kExitFailure;
    }
    // Any end but a vanished folder counts as an interruption, so a watch that ends normally never
    // returns the success status itself.
    return InterruptedStatus();
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern; the
// command table in RunCommandLine.cpp needs its address.
extern const Command kWatchCommand = {
    "watch",
    "preview, measure and tell each capture written into a folder once it is complete",
    "Usage: quorvale-cli watch [--colour [--stretch]] [--denoise] [--report] [-o OUTDIR] [--settle SECONDS] [--new] "
    "DIR\n"
    "\n"
    "Watches DIR while a capture program writes into it, until it is stopped.\n"
    "Each SER capture (extension \".ser\", exactly) gets, once it is complete,\n"
    "the preview `previews` would write with the same options, numbered on\n"
    "from the run `previews` would make over the folder as it is at the start,\n"
    "and Memo.txt is saved with the run's lines so far. Standard output gets\n"
    "one line per capture: the time, its name, frames, frame rate, dropped\n"
    "frames, the sharpness of its sharpest sampled frame beside the night's\n"
    "best so far, the report's warnings and, when the disk is filling, how\n"
    "many more captures of its size fit. A capture that cannot be read gets an\n"
    "ERROR line, and the watch goes on.\n"
    "\n"
    "A capture is complete once it was closed after writing (or moved into\n"
    "DIR) and holds every frame its header declares, or once it has not\n"
    "changed for the settle time, whatever it holds. Nothing is read from a\n"
    "file still being written. A capture that changes after it was handled is\n"
    "handled again, its preview replaced. On a network share, where the system\n"
    "does not tell of every change, the folder is also listed every 2 s.\n"
    "\n"
    "The captures already in DIR come first, in name order, unless --new is\n"
    "given. The numbers of the previews have as many digits as the count of\n"
    "captures in DIR at the start (one for none), more when a number needs\n"
    "them.\n"
    "\n"
    "Options:\n"
    "  --colour              colour and full-depth previews, as `previews --colour`\n"
    "  --stretch             with --colour: make the frame's brightest sample white\n"
    "  --denoise             smooth each preview with the 3 x 3 filter first\n"
    "  --report              keep DIR/Quorvale-report.html (in OUTDIR with -o) up to\n"
    "                        date, as `report DIR` writes it; an open browser\n"
    "                        reloads it every 30 s\n"
    "  -o, --output OUTDIR   write the previews, Memo.txt and the page into OUTDIR\n"
    "  --settle SECONDS      how long a capture not found whole at its close must\n"
    "                        stay unchanged to count as complete (1 to 3600; 10)\n"
    "  --new                 leave the captures already in DIR, unless they change\n"
    "  --help                show this help\n"
    "\n"
    "Ctrl-C, SIGTERM and a hang-up end it after the capture in hand with\n"
    "everything written (exit 130, 143, 129); under nohup a hang-up is ignored.\n"
    "DIR going away (removed, or its disk unmounted) ends it with exit 1.\n",
    RunWatchCommand,
};

}  // namespace quorvale::cli
