// quorvale-cli info: the facts of each capture, for people or as JSON.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "platform/FileSystem.h"
#include "ser/PreviewNaming.h"
#include "ser/SerInfo.h"

namespace quorvale::cli {
namespace {

constexpr OptionInfo kOptions[] = {{"json", 0, false}};

// Names and header texts as `ls -b` shows them, on a terminal and in a pipe
// alike: each capture keeps its lines, whatever bytes its name or header
// holds.
std::string Shown(std::string_view bytes) {
    return EscapeForTerminal(bytes);
}

// The buffer bounds the text: snprintf cuts anything past 63 characters. Fixed(12.3456, 3) gives
// "12.346".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 dropped-frame gaps".
std::string Plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Size is dereferenced without a check, so this is for an info that is Ok(); the report lambda in
// RunInfo calls it for no other.
void PrintFacts(const SerInfo& info, std::ostream& out) {
    const SerHeader& h = info.Header;
    out << Shown(info.Path) << "\n";
    out << "  size        " << *info.Size << " bytes\n";
    out << "  picture     " << h.ColourName() << ", " << h.Width << " x " << h.Height << ", " << h.PixelDepth
        << (h.PixelDepth == 1 ? " bit" : " bits");
    // Byte order matters only when a sample fills two bytes, so it is left out for the others.
    if (h.BytesPerSample() == 2) out << (h.BigEndian() ? ", big-endian" : ", little-endian");
    out << "\n";
    out << "  frames      " << h.FrameCount << " declared, " << info.FramesPresent << " present"
        << (info.CutShort ? " (cut short)" : "") << "\n";
    // An empty header field shows as "-", so that its line never ends in a bare label.
    const auto text = [](const std::string& field) { return field.empty() ? std::string("-") : Shown(field); };
    out << "  observer    " << text(h.Observer) << "\n";
    out << "  instrument  " << text(h.Instrument) << "\n";
    out << "  telescope   " << text(h.Telescope) << "\n";
    // Either time may be missing on its own and then shows as "-"; "local" is added only to a time
    // that is there.
    const auto local = SerTimeText(h.StartLocal, false), utc = SerTimeText(h.StartUtc, true);
    out << "  start       " << (local ? *local + " local" : "-") << ", " << (utc ? *utc : "-") << "\n";
    out << "  timestamps  ";
    // A typical line reads "12.500 s, 80.00 frames/s, 2 dropped-frame gaps (longest 0.050 s), 0
    // backwards". The rate can be missing while the rest is known, and the longest gap is told
    // only when there is one.
    if (const auto& t = info.Timestamps) {
        out << Fixed(t->DurationS, 3) << " s, " << (t->Fps ? Fixed(*t->Fps, 2) : "-") << " frames/s, "
            << Plural(t->DroppedGaps, "dropped-frame gap", "dropped-frame gaps");
        if (t->DroppedGaps > 0) out << " (longest " << Fixed(t->LongestGapS, 3) << " s)";
        out << ", " << t->Backwards << " backwards\n";
    } else {
        out << "none\n";
    }
}

// The captures an operand names: a folder's SER entries in name order, or
// the file itself.
std::vector<std::string> CapturesOf(const std::string& operand, std::vector<SerInfo>& unreadable) {
    // Anything that is not a folder is passed on as it stands, whatever its extension and even if
    // it does not exist; reading it later decides what to report.
    if (!DirectoryExists(operand)) return {operand};
    std::string folder;
    try {
        folder = FolderOperand(operand);
    } catch (const std::runtime_error& error) {
        // A folder that cannot be read becomes an entry with an error instead of an exception, so
        // the operands after it are still handled and it reaches the same report as a bad file.
        SerInfo info;
        info.Path = operand;
        info.Error = error.what();
        unreadable.push_back(info);
        return {};
    }
    std::vector<std::string> paths;
    for (const std::string& name : ListFolder(folder))
        if (IsSerEntry(name)) paths.push_back(JoinPath(folder, name));
    return paths;
}

// As text, each capture is printed as soon as it is read; as JSON, the objects are collected and
// written as one array at the end.
int RunInfo(std::span<const std::string> args, Io& io, Workers& /*workers*/) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.empty()) throw UsageError("no file or folder given");
    const bool json = parsed.Has("json");

    const InterruptGuard guard;
    // The ordered kind keeps keys in the order they were inserted instead of sorting them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    bool failed = false, first = true;
    // A failure goes to standard error in both modes and settles the exit status; with --json it
    // also gets its object in the array, while the text output leaves it out.
    const auto report = [&](const SerInfo& info) {
        if (!info.Ok()) {
            failed = true;
            io.Err << kProgramName << ": " << io.ForErr(info.Error) << "\n";
        }
        if (json) {
            list.push_back(SerInfoJson(info));
        } else if (info.Ok()) {
            // The blank line separates captures. The flag changes only after one was printed, so a
            // failed file at the start leaves no empty line at the top.
            if (!first) io.Out << "\n";
            PrintFacts(info, io.Out);
            first = false;
        }
    };
    for (const std::string& operand : parsed.Operands) {
        // Looked at between operands and again between captures. Leaving the loops early still
        // reaches the code that writes the array, so interrupted JSON output is complete in form
        // and holds what was read so far.
        if (Interrupted()) break;
        std::vector<SerInfo> unreadable;
        const std::vector<std::string> captures = CapturesOf(operand, unreadable);
        // Both lists are empty only for a readable folder without captures, since a file operand
        // yields itself and an unreadable folder yields an error.
        if (captures.empty() && unreadable.empty()) HintWithoutSerFiles(operand, io);
        for (const std::string& path : captures) {
            if (Interrupted()) break;
            report(ReadSerInfo(path));
        }
        for (const SerInfo& info : unreadable) report(info);
    }
    // The objects' texts are valid UTF-8 already; replacing, not throwing,
    // is the stance for anything that is not.
    if (json)
        io.Out << EscapeJsonForTerminal(list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
               << "\n";
    io.Out << std::flush;
    // An interrupt outranks a failed file: the status is then 128 + the signal, not 1.
    if (Interrupted()) return InterruptedStatus();
    return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

extern const Command kInfoCommand = {
    "info",
    "tell what SER captures hold: camera, size, depth, frames, times",
    "Usage: quorvale-cli info [--json] FILE.ser|DIR...\n"
    "\n"
    "Prints the facts of each SER capture; a folder gives its SER files (extension\n"
    "\".ser\", exactly) in name order. Only the header and the trailer of time\n"
    "stamps are read, never a frame.\n"
    "\n"
    "For each capture: its size; the picture (colour, width x height, bits per\n"
    "sample, byte order); frames declared and whole frames present (cut short\n"
    "when fewer); observer, instrument and telescope; the start time, local and\n"
    "UTC; and from the time stamps, when the file has them all: the duration, the\n"
    "frame rate, the gaps of dropped frames (intervals over 1.5 x the median) and\n"
    "time stamps that go backwards.\n"
    "\n"
    "A file that is not a SER capture is named on standard error with the reason;\n"
    "the others are still listed, and the exit status is then 1.\n"
    "\n"
    "Options:\n"
    "  --json  one JSON array on standard output, one object per file, with the\n"
    "          keys of quorvale-cli(1)\n"
    "  --help  show this help\n",
    RunInfo,
};

}  // namespace quorvale::cli
