/*
 * Splits a command's arguments into options and operands and checks the folders and files they
 * name before work starts. ParseArgs looks each option up in the table the command passes in and
 * stores it under its long name, from where Value reads it. Mistakes in the arguments are thrown
 * as UsageError, while trouble with the file system is a runtime_error carrying the system's
 * reason. The folder checks share one trimming step and return the trimmed name, which callers
 * should use from then on. They describe the moment of the call, so a later write can still fail.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Output.h"
#include "platform/FileSystem.h"
#include "platform/WholeNumber.h"
#include "ser/PreviewNaming.h"

namespace quorvale::cli {
namespace {

const OptionInfo* FindLong(std::span<const OptionInfo> options, std::string_view name) {
    for (const OptionInfo& option : options)
        if (option.Long == name) return &option;
    return nullptr;
}

// An option without a short name has 0 there, which must not match even if the character looked
// for is 0.
const OptionInfo* FindShort(std::span<const OptionInfo> options, char name) {
    for (const OptionInfo& option : options)
        if (option.Short != 0 && option.Short == name) return &option;
    return nullptr;
}

// Stops at one character so that "/" and "///" both end as "/", the root, and not as an empty
// name.
std::string TrimmedFolder(std::string_view text) {
    std::string folder(text);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) throw UsageError("the folder name is empty");
    return folder;
}

void CheckWritableFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        throw std::runtime_error(folder + ": cannot use as output folder: " + SystemErrorText(errno));
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder + ": not a folder");
    // The effective user's right to make files there; a read-only mount
    // says so too.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw std::runtime_error(folder + ": cannot write into this folder: " + SystemErrorText(errno));
}

}  // namespace

std::string Io::ForOut(std::string_view text) const {
    return OutIsTerminal ? EscapeForTerminal(text) : std::string(text);
}

std::string Io::ForErr(std::string_view text) const {
    return ErrIsTerminal ? EscapeForTerminal(text) : std::string(text);
}

std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
    const auto found = Options.find(name);
    if (found == Options.end()) return std::nullopt;
    return found->second;
}

ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionInfo> options) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand, and so is everything after "--", which lets a file name begin
        // with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.Operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionInfo* option = nullptr;
        std::optional<std::string> inlineValue;
        std::string shown;  // the option as the user wrote it, for messages
        if (arg[1] == '-') {
            // "--keep=25%" gives the name "keep" and the value "25%". Only the first equals sign
            // splits, so a value may hold more of them.
            const std::string_view body = std::string_view(arg).substr(2);
            const auto equal = body.find('=');
            const std::string_view name = body.substr(0, equal);
            option = FindLong(options, name);
            shown = "--" + std::string(name);
            if (equal != std::string_view::npos) inlineValue = std::string(body.substr(equal + 1));
        } else {
            option = FindShort(options, arg[1]);
            shown = arg.substr(0, 2);
            // The rest of a short option is its value, as in "-oDIR". Flags therefore cannot be
            // joined: the second letter of "-ab" would count as a value for a.
            if (arg.size() > 2) inlineValue = arg.substr(2);
        }
        if (!option) throw UsageError("unknown option '" + shown + "'");

        if (!option->TakesValue) {
            if (inlineValue) throw UsageError("option '" + shown + "' takes no value");
            parsed.Options[std::string(option->Long)] = "";
            continue;
        }
        // "--crop=" has an inline value, though an empty one, and does not take the next argument.
        // Otherwise the next argument is taken as it stands, even if it begins with a dash.
        if (!inlineValue) {
            if (i + 1 >= args.size()) throw UsageError("option '" + shown + "' needs a value");
            inlineValue = args[++i];
        }
        // An option given twice keeps its last value.
        parsed.Options[std::string(option->Long)] = *inlineValue;
    }
    return parsed;
}

int WholeNumberOption(std::string_view name, std::string_view text, int min, int max) {
    const auto value = TryStrToInt(text);
    if (!value || *value < min || *value > max)
        throw UsageError("--" + std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + std::string(text) + "'");
    return *value;
}

std::string FolderOperand(std::string_view text) {
    const std::string folder = TrimmedFolder(text);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        throw std::runtime_error(folder + ": cannot read folder: " + SystemErrorText(errno));
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder + ": not a folder");
    // Listing is what every command does with it; a folder that cannot be
    // listed would otherwise look empty.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) throw std::runtime_error(folder + ": cannot read folder: " + SystemErrorText(errno));
    ::closedir(dir);
    return folder;
}

std::string OutputFolder(std::string_view text) {
    std::string folder = TrimmedFolder(text);
    CheckWritableFolder(folder);
    return folder;
}

void CheckOutputFile(const std::string& path) {
    struct stat st {};
    // An empty regular file that can be written needs no right to its folder. lstat keeps a link
    // from passing as such a file; everything else falls through to the folder check.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return;  // filled in place
    const auto slash = path.rfind('/');
    std::string folder = ".";
    if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    CheckWritableFolder(folder);
}

void HintWithoutSerFiles(const std::string& folder, Io& io) {
    constexpr std::size_t kNamesShown = 5;  // names in the other case listed at most
    std::vector<std::string> otherCase;
    for (const std::string& name : ListFolder(folder)) {
        // One readable SER name makes the hint untrue, so nothing is printed.
        if (IsSerEntry(name)) return;
        if (HasExtensionIgnoringCase(name, "ser")) otherCase.push_back(name);
    }
    io.Err << kProgramName << ": " << io.ForErr(folder) << ": no .ser files";
    if (!otherCase.empty()) {
        io.Err << "; not read, as the extension must be \".ser\" in lower case: ";
        for (std::size_t i = 0; i < std::min(otherCase.size(), kNamesShown); ++i)
            io.Err << (i > 0 ? ", " : "") << io.ForErr(otherCase[i]);
        // With seven such names, five are listed and " and 2 more" follows.
        if (otherCase.size() > kNamesShown) io.Err << " and " << otherCase.size() - kNamesShown << " more";
    }
    io.Err << '\n';
}

}  // namespace quorvale::cli
