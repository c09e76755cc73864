// quorvale-cli best: the best frames of each capture, centred and cropped,
// as a new SER file beside it.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "best/BestFrames.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "report/HtmlText.h"
#include "ser/PreviewNaming.h"

namespace quorvale::cli {
namespace {

// Each entry gives the long name, the one-letter name (0 for none) and whether a value follows.
// ParseArgs stores every option under its long name, so -o is read back as "output"; a name
// changed here must change in RulesOf or RunBest too.
constexpr OptionInfo kOptions[] = {{"keep", 0, true},  {"crop", 0, true},  {"full", 0, false},
                                   {"order", 0, true}, {"json", 0, false}, {"output", 'o', true}};

// The folder beside a capture that takes its best frames when no -o is given.
constexpr std::string_view kBestFolder = "best";

// Takes the text only if from_chars uses all of it: "12a" stops early, an empty text has no digits
// and a number beyond 64 bits sets the error, and each gives nothing. A leading minus is accepted,
// so callers check the range themselves.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "40" frames, or "25%" / "12.5%" of them, to three decimals.
KeepRule KeepOption(std::string_view text) {
    const auto refuse = [&]() -> UsageError {
        return UsageError(
            "--keep must be a number of frames from 1, or a share from 0.001% to 100% such as 25%, not '" +
            std::string(text) + "'");
    };
    KeepRule keep;
    if (text.empty() || text.back() != '%') {
        const auto count = WholeNumber(text);
        if (!count || *count < 1 || *count > INT32_MAX) throw refuse();
        keep.Count = *count;
        return keep;
    }
    std::string_view number = text.substr(0, text.size() - 1);
    const auto point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // A fourth decimal is refused instead of being rounded away, and so is a point with nothing
    // behind it, as in "12.%".
    if (fraction.size() > 3 || (point != std::string_view::npos && fraction.empty())) throw refuse();
    const auto units = WholeNumber(whole);
    std::string thousandths(fraction);
    // Padding with zeros on the right turns the decimals into thousandths: for "12.5%" the
    // fraction "5" becomes "500", and 12 * 1000 + 500 gives a share of 12500. Without a point the
    // empty fraction becomes "000".
    thousandths.resize(3, '0');
    const auto parts = WholeNumber(thousandths);
    // A share such as ".5%" has no whole part and is refused here. Holding the units to 100 first
    // also keeps the product below from overflowing.
    if (!units || !parts || *units < 0 || *units > 100 || *parts < 0) throw refuse();
    const std::int64_t share = *units * 1000 + *parts;
    // The units check still lets 0% and 100.001% through; as 0 and 100001 thousandths they are
    // refused here.
    if (share < 1 || share > 100'000) throw refuse();
    keep.Thousandths = std::int32_t(share);
    return keep;
}

// "640x480".
WindowRule CropOption(std::string_view text) {
    // Only the first x splits the text: in "640x480x2" the height part is "480x2", which
    // WholeNumber refuses. Without an x the height is nothing, and the check below gives the same
    // error.
    const auto x = text.find('x');
    const auto width = WholeNumber(text.substr(0, x));
    const auto height = x == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(x + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > INT32_MAX || *height > INT32_MAX)
        throw UsageError("--crop must be WIDTHxHEIGHT in pixels, such as 640x480, not '" + std::string(text) + "'");
    return {WindowRule::Kind::Fixed, std::int32_t(*width), std::int32_t(*height)};
}

// Options not given leave the defaults of SelectionRules in place. RunBest calls this before it
// looks at an operand, so a mistake in an option ends the run before a folder is listed.
SelectionRules RulesOf(const ParsedArgs& parsed) {
    SelectionRules rules;
    if (const auto keep = parsed.Value("keep")) rules.Keep = KeepOption(*keep);
    if (parsed.Has("crop") && parsed.Has("full")) throw UsageError("--crop and --full exclude each other");
    if (const auto crop = parsed.Value("crop")) rules.Window = CropOption(*crop);
    if (parsed.Has("full")) rules.Window.Is = WindowRule::Kind::Full;
    if (const auto order = parsed.Value("order")) {
        if (*order == "quality")
            rules.Order = FrameOrder::Quality;
        else if (*order != "time")
            throw UsageError("--order must be time or quality, not '" + *order + "'");
    }
    return rules;
}

// A bare name lies in the current folder, ".", and "/a.ser" in "/", where cutting at the slash
// would leave an empty text.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The captures an operand names: a folder's SER entries in name order, or
// the file itself; a folder that cannot be read is an error of its own.
std::vector<std::string> CapturesOf(const std::string& operand, std::vector<std::string>& errors, Io& io) {
    if (!DirectoryExists(operand)) return {operand};
    std::string folder;
    try {
        folder = FolderOperand(operand);
    } catch (const UsageError& error) {
        errors.push_back(error.what());
        return {};
    }
    std::vector<std::string> paths;
    for (const std::string& name : ListFolder(folder))
        if (IsSerEntry(name)) paths.push_back(JoinPath(folder, name));
    if (paths.empty()) HintWithoutSerFiles(folder, io);
    return paths;
}

// Where each capture's file goes, checked before any capture is read: -o's
// folder, or each capture's best/ folder, which must be writable if it is
// there, or else be possible to make.
std::string CheckOutputFolders(const std::optional<std::string>& output, const std::vector<std::string>& captures) {
    if (output) return OutputFolder(*output);
    std::set<std::string> folders;
    for (const std::string& capture : captures) folders.insert(FolderOf(capture));
    for (const std::string& folder : folders) {
        const std::string best = JoinPath(folder, kBestFolder);
        struct stat st {};
        // lstat sees a link itself, so a best that is a dangling link counts as there and
        // OutputFolder reports it; stat would say ENOENT, and the later mkdir would only meet
        // EEXIST. Errors other than ENOENT also go to OutputFolder for its message. When nothing
        // is there, the parent must be writable for mkdir to work.
        if (::lstat(best.c_str(), &st) == 0 || errno != ENOENT)
            OutputFolder(best);
        else
            OutputFolder(folder);
    }
    // Empty tells RunBest that each capture uses its own best/ folder. OutputFolder never returns
    // an empty text, so the two cases cannot be confused.
    return {};
}

// "1.47 GB": decimal units, as file managers show sizes.
std::string SizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    std::size_t unit = 0;
    // 1,470,000,000 bytes are divided three times, to 1.47 in GB. The bound on unit keeps the
    // index inside kUnits, so larger sizes stay in PB.
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    if (unit == 0) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    return FixedNumber(value, value < 10 ? 2 : value < 100 ? 1 : 0) + " " + kUnits[unit];
}

// Progress over every capture's frames; the capture's own best/ folder made
// when its file is about to be written.
class CliBestHooks final : public BestHooks {
public:
    CliBestHooks(ProgressLine& progress, std::int64_t before, std::string name, std::string folder, bool make)
        : progress_(progress), before_(before), name_(std::move(name)), folder_(std::move(folder)), make_(make) {}

    void Progress(std::int64_t done, std::int64_t) override {
        // Adds the frames of the earlier captures, so that the bar runs once over the whole run.
        // The sum is made in 64 bits and capped before it becomes an int.
        progress_.Update(int(std::min<std::int64_t>(before_ + done, INT32_MAX)), name_);
    }
    std::string OutputFolder() override {
        // EEXIST is no failure: the folder may have been there from the start or been made for an
        // earlier capture. With -o nothing is made, since CheckOutputFolders has required that
        // folder to exist.
        if (make_ && ::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error(folder_ + ": cannot make the folder: " + SystemErrorText(errno));
        return folder_;
    }

private:
    ProgressLine& progress_;
    std::int64_t before_;
    std::string name_, folder_;
    bool make_;
};

// Whole frames present, read from the header alone, for the progress bar.
std::int64_t FramesOf(const std::string& path) {
    // A failure here counts as 0 frames and prints nothing, because the number only feeds the
    // progress bar. RunBest still hands the same capture to MakeBest and reports the error from
    // there.
    try {
        ReadOnlyFile file(path);
        const SerHeader header = ReadSerHeader(file);
        const auto frameBytes = header.FrameBytes();
        if (SerHeaderProblem(header) || !frameBytes) return 0;
        // A file shorter than its header would give a negative size, which would turn huge as an
        // unsigned number; the max stops it at 0.
        const auto held = std::uint64_t(std::max<std::int64_t>(0, file.Size() - kSerHeaderSize));
        // The division drops a last frame held only in part, and the header's count caps what
        // trailing data would add. With 10 frames declared and room for 7.5, the result is 7.
        return std::min<std::int64_t>(std::int64_t(held / *frameBytes), std::max(header.FrameCount, 0));
    } catch (const std::exception&) {
        return 0;
    }
}

std::string ReasonCounts(const Selection& chosen) {
    // The reason itself is the index, unchecked, so every FrameReason value must stay below 6; a
    // larger one needs a larger array.
    std::int64_t counts[6] = {};
    for (const FrameVerdict& v : chosen.Verdicts) ++counts[int(v.Reason)];
    std::string text;
    // Each reason listed here must have a code, as the result of ReasonCode is dereferenced
    // without a test. Reasons with no frames are skipped, and if none is left the brackets go too.
    for (const FrameReason r : {FrameReason::CutShort, FrameReason::Cloud, FrameReason::Torn, FrameReason::Edge}) {
        if (counts[int(r)] == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(counts[int(r)]) + " " + std::string(*ReasonCode(r));
    }
    return text.empty() ? text : " (rejected: " + text + ")";
}

std::string Line(const BestCapture& best, Io& io) {
    return io.ForOut(best.Path) + ": " + std::to_string(best.Chosen.Kept.size()) + " of " +
           std::to_string(best.FramesPresent) + " frames kept" + ReasonCounts(best.Chosen) + ", " +
           std::to_string(best.Chosen.Width) + " x " + std::to_string(best.Chosen.Height) + ", " +
           SizeText(std::uint64_t(best.BytesIn)) + " -> " + SizeText(best.BytesOut) + ", " + io.ForOut(best.Output);
}

using Json = nlohmann::ordered_json;

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Rounds by way of the printed form and back. If the text cannot be read back as a number, the
// value stays as it was.
double RoundedSignificant(double value, int digits) {
    const std::string text = SignificantNumber(value, digits);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

Json FrameJson(const BestCapture& best, std::size_t n) {
    const FrameVerdict& v = best.Chosen.Verdicts[n];
    // A frame past the end of Facts has a verdict but no measurements; its score and centre are
    // written as null.
    const bool measured = n < best.Facts.size(), kept = v.Reason == FrameReason::Kept;
    const FrameFacts* f = measured ? &best.Facts[n] : nullptr;
    const bool found = f && f->HasObject();
    const auto reason = ReasonCode(v.Reason);
    return Json{{"frame", n + 1},
                {"score", f ? Json(RoundedSignificant(f->Score, 6)) : Json(nullptr)},
                {"x", found ? Json(Rounded(f->X, 2)) : Json(nullptr)},
                {"y", found ? Json(Rounded(f->Y, 2)) : Json(nullptr)},
                {"kept", kept},
                {"order", kept ? Json(v.Order + 1) : Json(nullptr)},
                {"crop_x", kept ? Json(v.CropX) : Json(nullptr)},
                {"crop_y", kept ? Json(v.CropY) : Json(nullptr)},
                {"reason", reason ? Json(std::string(*reason)) : Json(nullptr)}};
}

// One capture's object, as an element of the array: its keys indented as
// dump(2) indents them, and its frames one a line, so that a capture of a
// hundred thousand frames is written as it is made, not built in memory.
std::string CaptureJson(const BestCapture& best, bool opened) {
    const bool chosen = !best.Chosen.Verdicts.empty();
    // dump throws on a string that is not UTF-8, and a path can hold other bytes, hence ValidUtf8.
    // Sizes and counts that were never established become null instead of 0, so that a reader can
    // tell the two apart.
    Json head{{"file", ValidUtf8(best.Path)},
              {"ok", best.Ok()},
              {"error", best.Ok() ? Json(nullptr) : Json(ValidUtf8(best.Error))},
              {"output", best.Output.empty() ? Json(nullptr) : Json(ValidUtf8(best.Output))},
              {"width", chosen && best.Chosen.Width > 0 ? Json(best.Chosen.Width) : Json(nullptr)},
              {"height", chosen && best.Chosen.Height > 0 ? Json(best.Chosen.Height) : Json(nullptr)},
              {"frames_present", opened ? Json(best.FramesPresent) : Json(nullptr)},
              {"frames_kept", best.Chosen.Kept.size()},
              {"bytes_in", opened ? Json(best.BytesIn) : Json(nullptr)},
              {"bytes_out", best.Output.empty() ? Json(nullptr) : Json(best.BytesOut)}};
    std::string text = head.dump(2);
    // The closing line break and brace come off so that "frames" can be added as the last key;
    // they are put back at the end.
    text.erase(text.size() - 2);  // "\n}"
    std::string out = "  ";
    // dump escapes a line break inside a string, so each real one here is layout and can take the
    // extra indent.
    for (const char c : text) out += c == '\n' ? std::string("\n  ") : std::string(1, c);
    out += ",\n    \"frames\": [";
    for (std::size_t n = 0; n < best.Chosen.Verdicts.size(); ++n)
        out += (n == 0 ? "\n      " : ",\n      ") + FrameJson(best, n).dump();
    out += chosen ? "\n    ]\n  }" : "]\n  }";
    return out;
}

// Options, operands and output folders are settled before the opening bracket is printed, so an
// exception from any of them leaves no half-written array on standard output. The captures are
// then handled one after another, and one that fails is reported without stopping the rest.
int RunBest(std::span<const std::string> args, Io& io, Workers& workers) {
    const ParsedArgs parsed = ParseArgs(args, kOptions);
    if (parsed.Operands.empty()) throw UsageError("no file or folder given");
    const SelectionRules rules = RulesOf(parsed);
    const bool json = parsed.Has("json");

    std::vector<std::string> captures, unreadable;
    for (const std::string& operand : parsed.Operands) {
        const std::vector<std::string> found = CapturesOf(operand, unreadable, io);
        captures.insert(captures.end(), found.begin(), found.end());
    }
    const std::string output = CheckOutputFolders(parsed.Value("output"), captures);
    bool failed = false;
    for (const std::string& error : unreadable) {
        io.Err << kProgramName << ": " << io.ForErr(error) << "\n";
        failed = true;
    }

    const InterruptGuard guard;
    std::int64_t total = 0;
    std::vector<std::int64_t> frames;
    for (const std::string& capture : captures) total += frames.emplace_back(FramesOf(capture));
    if (json) io.Out << "[";
    std::uint64_t bytesIn = 0, bytesOut = 0;
    int written = 0;
    {
        ProgressLine progress(io.Err, io.ErrIsTerminal);
        progress.SetTotal(int(std::min<std::int64_t>(total, INT32_MAX)));
        std::int64_t before = 0;
        // The interrupt is tested between captures, so the result of the one in hand is still
        // reported.
        for (std::size_t c = 0; c < captures.size() && !Interrupted(); ++c) {
            const std::string& path = captures[c];
            const bool own = output.empty();
            CliBestHooks hooks(progress, before, ExtractFileName(path),
                               own ? JoinPath(FolderOf(path), kBestFolder) : output, own);
            const BestCapture best = MakeBest(path, rules, workers, hooks);
            before += frames[c];
            progress.Wipe();
            if (!best.Ok()) {
                io.Err << kProgramName << ": " << io.ForErr(best.Error) << "\n" << std::flush;
                failed = true;
            } else {
                ++written;
                bytesIn += std::uint64_t(best.BytesIn);
                bytesOut += best.BytesOut;
                if (!json) io.Out << Line(best, io) << "\n" << std::flush;
            }
            // Every capture handled writes an element, failed ones too, so the index alone decides
            // about the comma. The flush lets a reader follow a long run.
            if (json) io.Out << (c == 0 ? "\n" : ",\n") << CaptureJson(best, best.Header.Complete()) << std::flush;
        }
    }
    // Closed after an interrupt as well, which keeps the output a whole JSON array.
    if (json) io.Out << (captures.empty() ? "]\n" : "\n]\n");
    // The totals cover only captures that were written. The min holds the unsigned difference at 0
    // when the new files are larger: 100 bytes in and 120 out would otherwise wrap round to a huge
    // number.
    if (!json && written > 0)
        io.Out << "Saved " << SizeText(bytesIn - std::min(bytesIn, bytesOut)) << ": " << SizeText(bytesIn) << " -> "
               << SizeText(bytesOut) << " in " << written << (written == 1 ? " capture" : " captures") << "\n";
    io.Out << std::flush;
    if (Interrupted()) return InterruptedStatus();
    return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern. The help
// text is kept by hand, so a change to kOptions or to the limits above must be made here too.
extern const Command kBestCommand = {
    "best",
    "keep the best frames of SER captures, centred and cropped, as new SER files",
    "Usage: quorvale-cli best [--keep N|P%] [--crop WxH|--full] [--order time|quality] [--json] [-o OUTDIR] "
    "FILE.ser|DIR...\n"
    "\n"
    "Reads every frame of each SER capture (a folder gives its SER files, extension\n"
    "\".ser\" exactly, in name order), rejects the broken ones, ranks the rest by\n"
    "sharpness, and writes the best as a new SER file into a folder best/ beside\n"
    "the capture (made when missing) under the capture's name, or the next free one\n"
    "(NAME[1].ser, ...): each frame cut to a window centred on the planet, its\n"
    "samples exactly as the capture stores them, the capture's header with only\n"
    "width, height and frame count changed, and the kept frames' time stamps.\n"
    "The capture itself is only read.\n"
    "\n"
    "A frame is rejected, before ranking, as cut-short (the file does not hold it\n"
    "whole), cloud (darker than half the capture's median brightness), torn (rows\n"
    "repeated from the row above, or a band of rows shifted sideways) or edge (the\n"
    "planet touches the frame's edge, is not found, or cannot be centred in the\n"
    "window). Sharpness is the measure of `report`.\n"
    "\n"
    "Prints a line per capture: frames kept of frames present, the window, the size\n"
    "before and after, the new file; then the bytes saved.\n"
    "\n"
    "Options:\n"
    "  --keep N|P%           how many frames to keep: a count, or a share of the\n"
    "                        frames present (default 25%); fewer when fewer pass\n"
    "  --crop WxH            a window of W x H pixels (at most the frame) instead of\n"
    "                        the smallest that holds every kept frame's planet with a\n"
    "                        quarter of its size to spare on each side\n"
    "  --full                keep whole frames: no window, no centring\n"
    "  --order time|quality  the capture's order (default), or the sharpest first\n"
    "  --json                print a JSON array instead, an object per capture with\n"
    "                        every frame's score, centre, window and reason (see\n"
    "                        quorvale-cli(1))\n"
    "  -o, --output OUTDIR   write the new files into OUTDIR instead\n"
    "  --help                show this help\n"
    "\n"
    "The folders written to are checked before any capture is read. A file that is\n"
    "not a capture, holds no whole frame or has no frame that passes is named on\n"
    "standard error with the reason, and the others go on (exit status 1). Ctrl-C\n"
    "ends the run once the capture in hand is written.\n",
    RunBest,
};

}  // namespace quorvale::cli
