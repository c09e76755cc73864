/*
 * Turns the program's arguments into one command's run, and whatever is thrown on the way into a
 * message and an exit status. RunCommandLine wraps Dispatch, which answers help and version
 * requests itself and hands the remaining arguments to the command found by name. Dispatch stores
 * that command through a reference before running it, so the handler outside can still name it
 * once an exception has ended the call. ErrorMessage words the failures, and commands also call it
 * for those they survive.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <new>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "platform/FileWriter.h"

namespace quorvale::cli {
namespace {

constexpr std::string_view kVersion = QUORVALE_VERSION;

// Each command's file defines its entry.
const std::array<const Command*, 8> kCommands = {&kPreviewsCommand, &kGifCommand,    &kIndexCommand, &kThumbnailCommand,
                                                 &kInfoCommand,     &kReportCommand, &kBestCommand,  &kWatchCommand};

const Command* FindCommand(std::string_view name) {
    const auto found =
        std::find_if(kCommands.begin(), kCommands.end(), [&](const Command* c) { return c->Name == name; });
    return found == kCommands.end() ? nullptr : *found;
}

void PrintProgramHelp(std::ostream& out) {
    out << "Usage: " << kProgramName << " COMMAND [OPTIONS] [ARGUMENTS]\n"
        << "\n"
        << "SER previews, image indexes, animated GIFs and thumbnails of captures, without a window.\n"
        << "\n"
        << "Commands:\n";
    std::size_t width = 0;
    // The longest name sets the column: beside a name of 7 letters, one of 3 is padded with 7 - 3
    // + 2 = 6 spaces and the longest with 2.
    for (const Command* c : kCommands) width = std::max(width, c->Name.size());
    for (const Command* c : kCommands)
        out << "  " << c->Name << std::string(width - c->Name.size() + 2, ' ') << c->Summary << "\n";
    out << "\n"
        << "Options:\n"
        << "  --help     show this help, or a command's with COMMAND --help\n"
        << "  --version  show the version\n"
        << "\n"
        << "Exit status: 0 done, 1 the job failed (or standard output could not be written),\n"
        << "2 usage error, 128 + N stopped by signal N (130 Ctrl-C, 129 hang-up, 143 SIGTERM).\n";
}

void PrintVersion(std::ostream& out) {
    out << kProgramName << " " << kVersion << "\n";
}

// --help and --version count wherever they stand before a "--".
bool HasOption(std::span<const std::string> args, std::string_view option) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == option) return true;
    }
    return false;
}

int Dispatch(std::span<const std::string> args, Io& io, Workers& workers, const Command*& command) {
    if (args.empty()) throw UsageError("no command given");
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        PrintProgramHelp(io.Out);
        return kExitSuccess;
    }
    if (first == "--version") {
        PrintVersion(io.Out);
        return kExitSuccess;
    }
    // Set before anything below can throw, so a usage error raised by the command points to that
    // command's help; an unknown name leaves it null and the hint names the program alone.
    command = FindCommand(first);
    if (!command) {
        if (!first.empty() && first[0] == '-') throw UsageError("unknown option '" + first + "'");
        throw UsageError("unknown command '" + first + "'");
    }
    const auto rest = args.subspan(1);
    // Answered before the command parses its arguments, so help comes even when operands are
    // missing.
    if (HasOption(rest, "--help") || HasOption(rest, "-h")) {
        io.Out << command->Help;
        return kExitSuccess;
    }
    if (HasOption(rest, "--version")) {
        PrintVersion(io.Out);
        return kExitSuccess;
    }
    return command->Run(rest, io, workers);
}

}  // namespace

// Rethrows the error so that the catch clauses sort it by type. std::bad_alloc must stay ahead of
// std::exception, its base, which would otherwise take it. The pointer must not be null:
// rethrowing a null one is undefined.
std::string ErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileWriteError& e) {
        return e.Path() + (e.Failed() == FileWriteError::Step::Create ? ": cannot create: " : ": cannot write: ") +
               e.Reason();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

int RunCommandLine(std::span<const std::string> args, Io& io, Workers& workers) {
    const Command* command = nullptr;
    try {
        return Dispatch(args, io, workers, command);
    } catch (const UsageError& error) {
        io.Err << kProgramName << ": " << io.ForErr(error.what()) << "\n"
               << "Try '" << kProgramName << (command ? " " + std::string(command->Name) : std::string())
               << " --help'.\n";
        return kExitUsage;
    } catch (...) {
        io.Err << kProgramName << ": " << io.ForErr(ErrorMessage(std::current_exception())) << "\n";
    }
    return kExitFailure;
}

}  // namespace quorvale::cli
