// quorvale-cli index: the image groups of a folder, as the play commands
// would index it.
#include "cli/Commands.h"
#include "cli/FolderIndex.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "index/ImageIndex.h"
#include "platform/FileSystem.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {{"png", 0, false}};

// The words and the folder are checked first, so a usage error or a bad folder throws before any
// image is decoded.
int RunIndex(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.size() != 1) throw UsageError(parsed.Operands.empty() ? "no folder given" : "one folder only");
    const std::string folder = FolderOperand(parsed.Operands[0]);

    // Must stand before the load: it clears the flag of earlier signals and installs the handlers
    // that set it, so that Ctrl-C ends the load in order, with status 130.
    const InterruptGuard guard;
    const FolderIndex index = LoadFolderIndex(folder, parsed.Has("png") ? "PNG" : "JPG", io, workers);
    // Returns before anything is printed, so a script never gets the groups of a half-finished
    // load.
    if (index.Result == IndexLoadResult::Interrupted) return InterruptedStatus();

    // One line per group: number, size, images, first and last file name,
    // tab-separated for scripts; the names escaped in a pipe too, so that a
    // tab or newline in one cannot break the columns.
    const std::vector<ImageEntry>& entries = index.Index.Entries;
    // Positions in Entries where each group begins; with no groups the loop is skipped and only
    // the total line is printed.
    const std::vector<int>& starts = index.Index.GroupStarts;
    const std::size_t groups = starts.size();
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t first = std::size_t(starts[g]);
        // A group ends where the next one starts, the last at the end of the entries: starts 0 and
        // 3 with 7 entries give groups of 3 and 4 images. The reads of entries[first] and
        // entries[end - 1] rely on no group being empty.
        const std::size_t end = g + 1 < groups ? std::size_t(starts[g + 1]) : entries.size();
        // Groups are numbered from 1. The first entry's size speaks for the group, whose images
        // all share it.
        io.Out << g + 1 << '\t' << entries[first].SizeKey() << '\t' << end - first << '\t'
               << EscapeForTerminal(ExtractFileName(entries[first].Path)) << '\t'
               << EscapeForTerminal(ExtractFileName(entries[end - 1].Path)) << '\n';
    }
    io.Out << "total\t" << groups << (groups == 1 ? " group\t" : " groups\t") << entries.size()
           << (entries.size() == 1 ? " image\n" : " images\n");
    return kExitSuccess;
}

}  // namespace

extern const Command kIndexCommand = {
    "index",
    "list the image groups of a folder of JPEG or PNG files",
    "Usage: quorvale-cli index [--png] DIR\n"
    "\n"
    "Indexes the JPEG files of DIR (*.jpg in any letter case), or its PNG files\n"
    "with --png, in name order, as the play commands do: every file is decoded\n"
    "and runs of images of the same size form image groups. Prints one line per\n"
    "group, tab-separated: its number, its size, its number of images, the first\n"
    "and the last file name; then a total line. File names are shown as `ls -b`\n"
    "shows them, in a pipe too: a backslash doubled, control characters, bytes\n"
    "that are not UTF-8 and bidirectional controls as \\t, \\n, \\033,\n"
    "\\342\\200\\256 and so on, so each group keeps its one line of five fields.\n"
    "A file that cannot be decoded ends the command with an error.\n"
    "\n"
    "Options:\n"
    "  --png   index PNG files instead of JPEG files\n"
    "  --help  show this help\n",
    RunIndex,
};

}  // namespace quorvale::cli
