// The parts every command shares: options, operands, numbers and folders.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/CommandLineRunner.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Output.h"

namespace quorvale::cli {
namespace {

using testing::CommandResult;
using testing::RunInProcess;

constexpr OptionInfo kSpecs[] = {{"png", 0, false}, {"scale", 's', true}};

struct ParseCase {
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::string scale;  // "" when absent
    bool png;
};

class ParseArgsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgsTest, OptionsAnywhereAndValuesInEveryForm) {
    const ParseCase& c = GetParam();
    const ParsedArgs parsed = ParseArgs(c.args, kSpecs);
    EXPECT_EQ(parsed.Operands, c.operands);
    EXPECT_EQ(parsed.Value("scale").value_or(""), c.scale);
    EXPECT_EQ(parsed.Has("png"), c.png);
}

INSTANTIATE_TEST_SUITE_P(Forms, ParseArgsTest,
                         ::testing::Values(ParseCase{{"dir"}, {"dir"}, "", false},
                                           ParseCase{{"--scale", "4", "dir", "--png"}, {"dir"}, "4", true},
                                           ParseCase{{"--scale=4", "dir"}, {"dir"}, "4", false},
                                           ParseCase{{"-s4", "dir"}, {"dir"}, "4", false},
                                           ParseCase{{"-s", "4", "a", "b"}, {"a", "b"}, "4", false},
                                           // "--" ends the options; a lone "-" is an operand.
                                           ParseCase{{"--", "--png", "-"}, {"--png", "-"}, "", false},
                                           ParseCase{{"--scale", "2", "--scale", "3", "d"}, {"d"}, "3", false}));

// As `ls -b` shows names: what a terminal would obey is shown escaped,
// everything else as it is.
TEST(EscapeForTerminalTest, ShowsControlsAndStrayBytesEscaped) {
    EXPECT_EQ(EscapeForTerminal("plain/Memo.txt"), "plain/Memo.txt");
    EXPECT_EQ(EscapeForTerminal("\u2705 caf\u00E9 N\u00B0 \U0001F4BE"), "\u2705 caf\u00E9 N\u00B0 \U0001F4BE");
    EXPECT_EQ(EscapeForTerminal("a\x1B[2Jb"), "a\\033[2Jb");
    EXPECT_EQ(EscapeForTerminal("tab\tnew\nline\rbell\a"), "tab\\tnew\\nline\\rbell\\a");
    EXPECT_EQ(EscapeForTerminal(std::string("nul\0del\x7F", 8)), "nul\\000del\\177");
    EXPECT_EQ(EscapeForTerminal("back\\slash"), "back\\\\slash");
    EXPECT_EQ(EscapeForTerminal("c1 \xC2\x9B"), "c1 \\302\\233");                  // CSI as a character
    EXPECT_EQ(EscapeForTerminal("latin1 caf\xE9 \x9B"), "latin1 caf\\351 \\233");  // not UTF-8
    EXPECT_EQ(EscapeForTerminal("cut \xE2\x9C"), "cut \\342\\234");
    EXPECT_EQ(EscapeForTerminal("overlong \xC0\xAF"), "overlong \\300\\257");
}

TEST(ParseArgsErrors, SayWhatIsWrong) {
    const auto message = [](std::vector<std::string> args) {
        try {
            ParseArgs(args, kSpecs);
        } catch (const UsageError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message({"--colour"}), "unknown option '--colour'");
    EXPECT_EQ(message({"-x"}), "unknown option '-x'");
    EXPECT_EQ(message({"dir", "--scale"}), "option '--scale' needs a value");
    EXPECT_EQ(message({"--png=yes"}), "option '--png' takes no value");
}

TEST(WholeNumberOptionTest, ChecksTheRange) {
    EXPECT_EQ(WholeNumberOption("scale", "10", 1, 10), 10);
    for (const char* bad : {"0", "11", "", "2x", "-3"}) {
        try {
            WholeNumberOption("scale", bad, 1, 10);
            ADD_FAILURE() << bad;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "--scale must be a whole number from 1 to 10, not '" + std::string(bad) + "'");
        }
    }
}

// A folder that is not there is a failed job, not a wrong command line: the
// error names it first, as every other error names its file.
TEST(FolderOperandTest, TrailingSlashIsDroppedAndMissingFoldersAreNamed) {
    testing::TempFolder folder;
    EXPECT_EQ(FolderOperand(folder.Path() + "/"), folder.Path());
    EXPECT_EQ(FolderOperand(folder.Path() + "//"), folder.Path());
    EXPECT_EQ(FolderOperand("/"), "/");
    testing::WriteWholeFile(folder.Path("file"), "x");
    const auto error = [](const std::string& operand) {
        try {
            FolderOperand(operand);
        } catch (const UsageError& e) {
            return "usage error: " + std::string(e.what());
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error(folder.Path("file")), folder.Path("file") + ": not a folder");
    EXPECT_EQ(error(folder.Path("absent/")), folder.Path("absent") + ": cannot read folder: No such file or directory");
    EXPECT_EQ(error(""), "usage error: the folder name is empty");
}

TEST(RunCommandLineTest, HelpVersionAndUsageErrors) {
    const CommandResult help = RunInProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"previews", "gif", "index"}) {
        EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
        const CommandResult own = RunInProcess({command, "--help"});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.out.rfind(std::string("Usage: quorvale-cli ") + command, 0), 0u) << own.out;
        EXPECT_EQ(RunInProcess({command, "x", "--version"}).out, RunInProcess({"--version"}).out);
    }
    EXPECT_EQ(RunInProcess({"--version"}).out.rfind("quorvale-cli ", 0), 0u);

    const CommandResult none = RunInProcess({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "quorvale-cli: no command given\nTry 'quorvale-cli --help'.\n");
    EXPECT_EQ(RunInProcess({"paint"}).err, "quorvale-cli: unknown command 'paint'\nTry 'quorvale-cli --help'.\n");
    const CommandResult twoFolders = RunInProcess({"index", "a", "b"});
    EXPECT_EQ(twoFolders.status, 2);
    EXPECT_EQ(twoFolders.err, "quorvale-cli: one folder only\nTry 'quorvale-cli index --help'.\n");
    EXPECT_EQ(RunInProcess({"previews"}).status, 2);
}

}  // namespace
}  // namespace quorvale::cli
