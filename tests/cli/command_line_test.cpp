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

// One flag and one option with a value cover what the parser has to tell apart. The 0 gives png no
// short letter, so only "--png" sets it; the true on scale lets it take the next argument, as in
// "--scale 4", as well as the text after "=" or "-s".
constexpr OptionInfo kSpecs[] = {{"png", 0, false}, {"scale", 's', true}};

struct ParseCase {
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::string scale;  // "" when absent
    bool png;
};

// The leading :: matters: inside quorvale a bare "testing" finds quorvale::testing, the project's
// own helpers, before GoogleTest's namespace.
class ParseArgsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgsTest, OptionsAnywhereAndValuesInEveryForm) {
    const ParseCase& c = GetParam();
    const ParsedArgs parsed = ParseArgs(c.args, kSpecs);
    EXPECT_EQ(parsed.Operands, c.operands);
    // An absent option and one given an empty value both come out as "" here, so these cases
    // cannot tell the two apart.
    EXPECT_EQ(parsed.Value("scale").value_or(""), c.scale);
    EXPECT_EQ(parsed.Has("png"), c.png);
}

// In the last case scale is given twice and the later value, 3, wins without an error. In the "--"
// case png stays false although "--png" is there, since it has become an operand.
INSTANTIATE_TEST_SUITE_P(Forms, ParseArgsTest,
                         ::testing::Values(ParseCase{{"dir"}, {"dir"}, "", false},
                                           ParseCase{{"--scale", "4", "dir", "--png"}, {"dir"}, "4", true},
                                           ParseCase{{"--scale=4", "dir"}, {"dir"}, "4", false},
                                           ParseCase{{"-s4", "dir"}, {"dir"}, "4", false},
                                           ParseCase{{"-s", "4", "a", "b"}, {"a", "b"}, "4", false},
                                           // "--" ends the options; a lone "-" is an operand.
                                           ParseCase{{"--", "--png", "-"}, {"--png", "-"}, "", false},
                                           ParseCase{{"--scale", "2", "--scale", "3", "d"}, {"d"}, "3", false}));

// The name becomes the end of the test's name, so it has to be unique in the list and made of
// letters and digits.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

class TerminalText : public ::testing::TestWithParam<EscapeCase> {};

// As `ls -b` shows names: what a terminal would obey, or lay out in another
// order than the name's, is shown escaped, everything else as it is.
TEST_P(TerminalText, ShowsWhatATerminalWouldObeyEscaped) {
    EXPECT_EQ(EscapeForTerminal(GetParam().text), GetParam().shown);
}

// Escapes go byte by byte, as three octal digits: 0x1B is \033, and U+009B, stored as C2 9B, is
// \302\233. A backslash is doubled, so that a shown \033 cannot be mistaken for those four
// characters in a name. NulAndDel passes its length, 8, because a plain literal would end at the
// NUL. The literals with "a", "b" or "c" after a byte are split because these are hex digits too,
// and "\xA6a" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Names, TerminalText,
    ::testing::Values(
        EscapeCase{"Plain", "plain/Memo.txt", "plain/Memo.txt"},
        EscapeCase{"EmojiAndAccents", "\u2705 caf\u00E9 N\u00B0 \U0001F4BE", "\u2705 caf\u00E9 N\u00B0 \U0001F4BE"},
        EscapeCase{"EscapeSequence", "a\x1B[2Jb", "a\\033[2Jb"},
        EscapeCase{"NamedControls", "tab\tnew\nline\rbell\a", "tab\\tnew\\nline\\rbell\\a"},
        EscapeCase{"NulAndDel", std::string("nul\0del\x7F", 8), "nul\\000del\\177"},
        EscapeCase{"Backslash", "back\\slash", "back\\\\slash"},
        EscapeCase{"C1AsACharacter", "c1 \xC2\x9B", "c1 \\302\\233"},  // CSI
        EscapeCase{"NotUtf8", "latin1 caf\xE9 \x9B", "latin1 caf\\351 \\233"},
        EscapeCase{"CutSequence", "cut \xE2\x9C", "cut \\342\\234"},
        EscapeCase{"Overlong", "overlong \xC0\xAF", "overlong \\300\\257"},
        EscapeCase{"Surrogate", "half \xED\xA0\x80", "half \\355\\240\\200"},
        // "Io_<RLO>gpj.ser" would show as "Io_res.jpg".
        EscapeCase{"RightToLeftOverride", "Io_\xE2\x80\xAEgpj.ser", "Io_\\342\\200\\256gpj.ser"},
        EscapeCase{"Isolates",
                   "\xE2\x81\xA6"
                   "a\xE2\x81\xA7"
                   "b\xE2\x81\xA8"
                   "c\xE2\x81\xA9",
                   "\\342\\201\\246a\\342\\201\\247b\\342\\201\\250c\\342\\201\\251"},
        EscapeCase{"Marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\342\\200\\216\\342\\200\\217\\330\\234"},
        EscapeCase{"Embeddings", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
                   "\\342\\200\\252\\342\\200\\253\\342\\200\\254\\342\\200\\255"},
        EscapeCase{"LineAndParagraphSeparators",
                   "a\xE2\x80\xA8"
                   "b\xE2\x80\xA9",
                   "a\\342\\200\\250b\\342\\200\\251"},
        // Joiners that emoji are made of, and Arabic and Hebrew letters, stay.
        EscapeCase{"RightToLeftLettersAndJoiners", "\xD7\xA9\xD9\x85 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xAD",
                   "\xD7\xA9\xD9\x85 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xAD"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON keeps its values: what a terminal would obey becomes a \u escape,
// which any parser reads back as the same character.
TEST(EscapeJsonForTerminalTest, KeepsTheValuesAndHidesTheControls) {
    EXPECT_EQ(EscapeJsonForTerminal("[\"caf\xC3\xA9 \\u001b\"]"), "[\"caf\xC3\xA9 \\u001b\"]");
    EXPECT_EQ(EscapeJsonForTerminal("\"a\x7F\xC2\x9B\xE2\x80\xAE\xE2\x81\xA9\xE2\x80\xA8\""),
              "\"a\\u007f\\u009b\\u202e\\u2069\\u2028\"");
}

TEST(ParseArgsErrors, SayWhatIsWrong) {
    // Turns the outcome into text, so a command line that is wrongly accepted shows up as "no
    // error" in the comparison.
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
    // With nothing after it, --scale has no argument to take; the operand before it is not used
    // instead.
    EXPECT_EQ(message({"dir", "--scale"}), "option '--scale' needs a value");
    // A value on a flag is refused, not ignored, and the message names the option without its
    // "=yes".
    EXPECT_EQ(message({"--png=yes"}), "option '--png' takes no value");
}

TEST(WholeNumberOptionTest, ChecksTheRange) {
    // Both ends of the range are allowed: 10 passes as the upper limit, while 0 and 11 in the list
    // below lie just outside.
    EXPECT_EQ(WholeNumberOption("scale", "10", 1, 10), 10);
    // "2x" must not be read as 2 by stopping at the first character that is no digit. Text that is
    // no number gets the same message as a number out of range.
    for (const char* bad : {"0", "11", "", "2x", "-3"}) {
        try {
            WholeNumberOption("scale", bad, 1, 10);
            // Reached only when nothing was thrown; without it a bad value that was accepted would
            // go unnoticed. It does not end the test, so the remaining values are still tried.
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
    // The root keeps its slash: dropping it would leave an empty name, which is an error of its
    // own.
    EXPECT_EQ(FolderOperand("/"), "/");
    testing::WriteWholeFile(folder.Path("file"), "x");
    // The prefix keeps the two kinds of error apart: UsageError means a wrong command line, a
    // std::runtime_error that is not one means a failed job.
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
    // The slash is gone from the name in the message as well, and the reason after it is the
    // system's text for a missing file.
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
        // --version wins over the command and its operand: "x" is not looked up as a folder, and
        // the output is the same as without a command.
        EXPECT_EQ(RunInProcess({command, "x", "--version"}).out, RunInProcess({"--version"}).out);
    }
    EXPECT_EQ(RunInProcess({"--version"}).out.rfind("quorvale-cli ", 0), 0u);

    const CommandResult none = RunInProcess({});
    // Status 2 stands for a wrong command line, as against 1 for a job that failed.
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "quorvale-cli: no command given\nTry 'quorvale-cli --help'.\n");
    EXPECT_EQ(RunInProcess({"paint"}).err, "quorvale-cli: unknown command 'paint'\nTry 'quorvale-cli --help'.\n");
    // Once the command is known, the hint points to that command's own help. The count of operands
    // is checked before the folders are, so "a" and "b" need not exist.
    const CommandResult twoFolders = RunInProcess({"index", "a", "b"});
    EXPECT_EQ(twoFolders.status, 2);
    EXPECT_EQ(twoFolders.err, "quorvale-cli: one folder only\nTry 'quorvale-cli index --help'.\n");
    EXPECT_EQ(RunInProcess({"previews"}).status, 2);
}

}  // namespace
}  // namespace quorvale::cli
