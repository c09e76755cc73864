#pragma once
// The shared parts of quorvale-cli's commands: exit statuses, usage errors,
// option parsing and the streams a command writes to.
//
// Commands follow the habits of the tools imagers script: data on standard
// output, diagnostics on standard error, exit 0 when done, 1 when the job
// failed, 2 for a usage error, 128 + the signal when interrupted
// (Interrupt.h). A usage error is what the words alone show to be wrong (an
// unknown command or option, a missing or extra operand, a value out of
// range, options that do not go together); whatever concerns the files
// named (missing, of the wrong kind, unreadable, unwritable) is a failed
// job, like any error met later.

#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Workers.h"

namespace quorvale::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kProgramName = "quorvale-cli";

// What is wrong with the words of the command line; the program prints it
// with a hint to --help and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionInfo {
    std::string_view Long;  // "scale" for --scale
    char Short = 0;         // 's' for -s; 0 when there is none
    bool TakesValue = false;
};

struct ParsedArgs {
    // Options given, by long name; flags map to "". A repeated option keeps
    // its last value.
    std::map<std::string, std::string, std::less<>> Options;
    std::vector<std::string> Operands;

    bool Has(std::string_view name) const { return Options.find(name) != Options.end(); }
    std::optional<std::string> Value(std::string_view name) const;
};

// Options may stand before, between or after operands; "--" ends them, and a
// lone "-" is an operand. Values go as "--scale 4", "--scale=4", "-s 4" or
// "-s4". An unknown option or a missing value throws UsageError.
ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionInfo> options);

// The value of option `name` as a whole number within [min, max], or a
// UsageError that names the option and the range.
int WholeNumberOption(std::string_view name, std::string_view text, int min, int max);

// A folder operand: a trailing "/" is dropped (the root stays "/"); a missing
// or unreadable folder, or another kind of file, throws std::runtime_error
// naming it (exit 1): "DIR: cannot read folder: No such file or directory",
// "DIR: not a folder".
std::string FolderOperand(std::string_view text);

// The folder a command writes into (a trailing "/" dropped), checked before
// any work so that a job never runs for minutes only to fail at its first
// file: a missing folder, another kind of file or a folder that cannot be
// written throws std::runtime_error naming the folder (exit 1).
std::string OutputFolder(std::string_view text);
// The same for a command that writes one file: its folder must take a new
// file, unless the file is there already, empty and writable (a file
// manager's thumbnail service may make it and keep it open).
void CheckOutputFile(const std::string& path);

// Where a command writes. Progress goes to Err, and only when it is a
// terminal. Names shown on a terminal go through EscapeForTerminal.
struct Io {
    std::ostream& Out;
    std::ostream& Err;
    bool ErrIsTerminal = false;
    bool OutIsTerminal = false;

    // `text` as Out and Err should get it.
    std::string ForOut(std::string_view text) const;
    std::string ForErr(std::string_view text) const;
};

// A folder without "*.ser" entries gets a line on standard error, naming the
// entries whose extension is ".ser" in another case: they are not read, as
// in the window, which matches the extension exactly. Nothing for a folder
// with captures.
void HintWithoutSerFiles(const std::string& folder, Io& io);

// What an error says to the user, in the program's style: the path first
// for a file that cannot be written ("DIR/a.gif: cannot write: No space left
// on device"), the message itself for any other.
std::string ErrorMessage(const std::exception_ptr& error);

struct Command {
    std::string_view Name;
    std::string_view Summary;  // one line for the program's --help
    std::string_view Help;     // the command's own --help text
    // The words after the command's name, --help and --version already
    // handled; the jobs run on `workers`. Returns the exit status; throws
    // UsageError or another exception for a failed job.
    int (*Run)(std::span<const std::string> args, Io& io, Workers& workers);
};

}  // namespace quorvale::cli
