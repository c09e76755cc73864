// quorvale-cli gif: index a folder as a play command would, then export it
// as "Save as GIF" does.
#include "cli/Commands.h"
#include "cli/FolderIndex.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "gif/GifExport.h"
#include "gif/GifNaming.h"
#include "index/ImageIndex.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {
    {"png", 0, false},  {"scale", 0, true},    {"loop", 0, false},
    {"delay", 0, true}, {"quality", 0, false}, {"output", 'o', true},
};

// The longest delay a frame can hold: 65535 hundredths of a second.
constexpr int kMaxDelayMs = 655'350;

// Why a folder gave no images, when it holds those of the other kind: a
// folder of PNG files without --png, or of JPEG files with it.
std::string OtherKindHint(const std::string& folder, bool png) {
    const std::vector<std::string> listing = ListFolder(folder);
    if (!MatchingNames(listing, png ? "PNG" : "JPG").empty() || MatchingNames(listing, png ? "JPG" : "PNG").empty())
        return {};
    return png ? "; it has JPEG files: leave out --png to use them" : "; it has PNG files: add --png to use them";
}

// The folder's index exported into the output folder, progress on the
// terminal, Ctrl-C after the frame in hand.
class CliGifHooks final : public EntryListExport {
public:
    CliGifHooks(std::vector<ImageEntry> entries, std::string folder, ProgressLine& progress)
        : EntryListExport(std::move(entries), std::move(folder)), progress_(progress) {
        progress_.SetTotal(int(Entries.size()));
    }

    void ShowPosition(std::size_t position) override {
        progress_.Update(int(position),
                         position < Entries.size() ? ExtractFileName(Entries[position].Path) : std::string());
    }
    bool Pump() override { return !Interrupted(); }
    bool Interrupted() override { return cli::Interrupted(); }

private:
    ProgressLine& progress_;
};

int RunGif(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.size() != 1) throw UsageError(parsed.Operands.empty() ? "no folder given" : "one folder only");
    GifExportSettings settings;
    if (const auto scale = parsed.Value("scale")) {
        settings.FullResolution = false;
        settings.Divisor = WholeNumberOption("scale", *scale, 1, 10);
    }
    if (parsed.Has("quality")) {
        settings.Quantizer = GifQuantizer::Quality;
        settings.Format.Gif89a = true;
    }
    settings.Format.Loop = parsed.Has("loop");
    if (const auto delay = parsed.Value("delay"))
        settings.Format.DelayCentiseconds = DelayToCentiseconds(WholeNumberOption("delay", *delay, 0, kMaxDelayMs));
    const std::string folder = FolderOperand(parsed.Operands[0]);
    const std::string output = OutputFolder(parsed.Value("output").value_or(folder));
    // Whatever holds a name of the series is passed over, a folder as a
    // FIFO; a name that cannot be made at all is refused now, before any
    // image is read.
    settings.PassOverFolders = true;
    (void)FirstFreeGifName(JoinPath(output, kAnimationBaseName), settings.FullResolution ? 1 : settings.Divisor);
    const bool png = parsed.Has("png");
    const std::string extension = png ? "PNG" : "JPG";

    const InterruptGuard guard;
    const FolderIndex index = LoadFolderIndex(folder, extension, io, workers);
    if (index.Result == IndexLoadResult::Interrupted) return InterruptedStatus();
    if (index.Index.Entries.empty())
        throw std::runtime_error("no " + extension + " files in " + folder + OtherKindHint(folder, png));

    std::optional<std::string> written;
    {
        ProgressLine progress(io.Err, io.ErrIsTerminal);
        CliGifHooks hooks(index.Index.Entries, output, progress);
        written = ExportGif(settings, hooks, SystemFileOps(), workers);
    }
    if (!written) return InterruptedStatus();  // with entries, only an interrupt writes nothing
    io.Out << io.ForOut(*written) << '\n';
    return kExitSuccess;
}

}  // namespace

extern const Command kGifCommand = {
    "gif",
    "make an animated GIF of a folder of JPEG or PNG files",
    "Usage: quorvale-cli gif [--png] [--scale N] [--loop] [--delay MS] [--quality] [-o OUTDIR] DIR\n"
    "\n"
    "Indexes the JPEG files of DIR (or its PNG files with --png) as the play\n"
    "commands do, then writes every image as a frame of an animated GIF into\n"
    "DIR (or OUTDIR), under a name nothing there holds yet (a file, folder or\n"
    "anything else): Animation_100~.gif at full size, Animation_25~.gif with\n"
    "--scale 4, Animation_25~[1].gif next time, and so on (\"~\" stands for\n"
    "\"%\"). Prints the path written. Each frame gets its own palette of up to\n"
    "256 colours with Floyd-Steinberg dithering.\n"
    "\n"
    "Without --loop, --delay and --quality the file is a plain GIF87a, as the\n"
    "window writes it. With any of them, it is a GIF89a for browsers and forums:\n"
    "each frame with a delay, and frames disposed to the background where a\n"
    "smaller frame follows a larger one.\n"
    "\n"
    "--quality chooses each frame's colours with libimagequant and dithers\n"
    "gently: smooth gradients such as a planet's limb come much closer to the\n"
    "source, and the file is usually about a third the size, in less time than\n"
    "without it and about as much memory.\n"
    "\n"
    "Options:\n"
    "  --png                 use the PNG files instead of the JPEG files\n"
    "  --scale N             reduce every frame's width and height by N (1 to 10)\n"
    "  --loop                repeat the animation forever\n"
    "  --delay MS            show each frame for MS milliseconds (kept in\n"
    "                        hundredths of a second, at least one)\n"
    "  --quality             closer colours and smaller files than the window's\n"
    "                        export (a GIF89a)\n"
    "  -o, --output OUTDIR   write the animation into OUTDIR instead of DIR\n"
    "  --help                show this help\n"
    "\n"
    "The folder written to must exist and be writable, and the name must fit\n"
    "there; that is checked before any image is read. Ctrl-C stops after the\n"
    "frame in hand and writes nothing.\n",
    RunGif,
};

}  // namespace quorvale::cli
