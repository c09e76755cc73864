// quorvale-cli report: where the page goes, what it prints, its exit
// statuses; the pages and JSON themselves are the engine's (tests/report).

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../report/NightFixtures.h"
#include "../support/CommandLineRunner.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"

namespace quorvale::cli {
namespace {

using testing::CommandResult;
using testing::RunInProcess;
using testing::StillPlanet;
using testing::TempFolder;

// Each name becomes the suffix of a test's name, so it keeps to letters, digits and underscores
// and must differ from the others.
struct UsageCase {
    std::string name;
    std::vector<std::string> args;  // "DIR" and "DIR2" stand for two folders
    std::string message;
};

class ReportUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ReportUsage, IsRefusedBeforeAnythingIsRead) {
    TempFolder a, b;
    std::vector<std::string> args{"report"};
    // The folders get their paths when the test runs, after the table of cases is built, so the
    // placeholders are swapped here. An argument must equal "DIR" or "DIR2" exactly; "--output="
    // passes through as it stands.
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "DIR" ? a.Path() : arg == "DIR2" ? b.Path() : arg);
    const CommandResult result = RunInProcess(args);
    EXPECT_EQ(result.status, 2);
    // The whole of standard error is compared, so a second complaint or a missing hint fails the
    // case too.
    EXPECT_EQ(result.err, "quorvale-cli: " + GetParam().message + "\nTry 'quorvale-cli report --help'.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ListFolder(a.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportUsage,
    ::testing::Values(UsageCase{"no_folder", {}, "no folder given"},
                      UsageCase{"two_folders_no_output", {"DIR", "DIR2"}, "--output is needed with several folders"},
                      UsageCase{"json_and_output",
                                {"--json", "-o", "x.html", "DIR"},
                                "--json prints to standard output and takes no --output"},
                      UsageCase{"empty_output", {"--output=", "DIR"}, "the output name is empty"}),
    [](const auto& info) { return info.param.name; });

class ReportCommand : public ::testing::Test {
protected:
    // The two captures differ in name and frame count (three and two), so results can be traced to
    // their folder. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(night.Valid() && other.Valid());
        ASSERT_TRUE(StillPlanet(3).Write(night / "a.ser"));
        ASSERT_TRUE(StillPlanet(2).Write(other / "b.ser"));
    }
    TempFolder night, other;
};

TEST_F(ReportCommand, ThePageGoesIntoTheFolderOrWhereOutputSays) {
    const std::string inFolder = JoinPath(night.Path(), "Quorvale-report.html");
    // The folder is given with a trailing slash while the expected path is joined from the name
    // without it, so the slash must not appear twice in the output.
    CommandResult result = RunInProcess({"report", night.Path() + "/"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, inFolder + "\n");
    EXPECT_TRUE(FileExists(inFolder));

    // A folder takes the page under its usual name; another name is a file.
    result = RunInProcess({"report", "-o", other.Path(), night.Path(), other.Path()});
    EXPECT_EQ(result.out, JoinPath(other.Path(), "Quorvale-report.html") + "\n");
    const std::string named = other / "night.html";
    result = RunInProcess({"report", "--output", named, night.Path(), other.Path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, named + "\n");

    // Never over a capture.
    result = RunInProcess({"report", "-o", other / "b.ser", night.Path()});
    // Status 1, not 2: the command line is well formed, and it is the named file that stops the
    // run.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorvale-cli: " + (other / "b.ser") + ": a SER capture, which the page would replace\n");
    // The size on disk is compared with a fresh build of the two-frame capture from SetUp, which
    // shows a capture cut short or replaced by a page of another length.
    EXPECT_EQ(std::filesystem::file_size(other / "b.ser"), StillPlanet(2).Bytes().size());

    // A folder that does not exist: named before anything is read.
    result = RunInProcess({"report", "-o", other / "absent/night.html", night.Path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "quorvale-cli: " + (other / "absent") + ": cannot use as output folder: No such file or directory\n");
    // The refusal must not create the folder as a side effect.
    EXPECT_FALSE(DirectoryExists(other / "absent"));
}

TEST_F(ReportCommand, AFolderGivenTwiceIsOneFolder) {
    // "night/." is another spelling of the same folder, so comparing the arguments as text would
    // count two. Two different folders without --output are a usage error with status 2; status 0
    // therefore also shows that the repeat is dropped before that rule applies.
    const std::string again = JoinPath(night.Path(), ".");
    CommandResult result = RunInProcess({"report", night.Path(), again});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, JoinPath(night.Path(), "Quorvale-report.html") + "\n");

    result = RunInProcess({"report", "--json", night.Path(), again});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto list = nlohmann::json::parse(result.out);
    // This must stop the test on a wrong count, because indexing a const JSON array beyond its end
    // is undefined.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["file"], night / "a.ser");
}

TEST_F(ReportCommand, AFileThatIsNoCaptureIsListedNamedAndFailsTheRun) {
    night.Write("notes.ser", "text");
    const CommandResult page = RunInProcess({"report", night.Path()});
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.err, "quorvale-cli: " + (night / "notes.ser") +
                            ": not a SER file (it does not start with \"LUCAM-RECORDER\")\n");
    // Status 1 does not mean that no page was made: the bad file is reported and the page is still
    // written.
    EXPECT_TRUE(FileExists(night / "Quorvale-report.html"));

    const CommandResult json = RunInProcess({"report", "--json", night.Path()});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, page.err);
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    // The bad file keeps its own entry, after a.ser, with the reason as a warning code.
    EXPECT_EQ(list[1]["warnings"], nlohmann::json::array({"not-a-capture"}));
    // The three-frame capture from SetUp is still measured in full beside the bad file.
    EXPECT_EQ(list[0]["samples"].size(), 3u);
}

}  // namespace
}  // namespace quorvale::cli
