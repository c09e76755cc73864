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

TEST(FolderOperandTest, TrailingSlashIsDroppedAndMissingFoldersAreNamed) {
    testing::TempFolder folder;
    EXPECT_EQ(FolderOperand(folder.Path() + "/"), folder.Path());
    EXPECT_EQ(FolderOperand(folder.Path() + "//"), folder.Path());
    EXPECT_EQ(FolderOperand("/"), "/");
    testing::WriteWholeFile(folder.Path("file"), "x");
    EXPECT_THROW(FolderOperand(folder.Path("file")), UsageError);
    try {
        FolderOperand(folder.Path("absent/"));
        ADD_FAILURE();
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot use folder '" + folder.Path("absent/") + "': No such file or directory");
    }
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
