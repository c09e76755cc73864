// quorvale-cli as a real process on a machine with no display: the files
// it writes match the engines', its exit statuses, and Ctrl-C.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../gif/GifTestUtil.h"
#include "../support/CommandLineRunner.h"
#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "../support/SerFiles.h"
#include "gif/GifExport.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "ser/ConversionRun.h"

namespace quorvale::testing {
namespace {

// The engines' output to compare with, made item by item.
Workers oneThread{1};

// Runs the built quorvale-cli; see RunProcess.
CommandResult RunCli(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8",
                     const std::function<void(pid_t)>& onFirstLine = {}) {
    return RunProcess(QUORVALE_CLI_PATH, args, locale, onFirstLine);
}

void WriteSer(const std::string& path, int width, int height, unsigned seed, std::time_t when = LocalTime(21, 5, 37)) {
    std::string frame(std::size_t(width * height), '\0');
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = char((i * 7 + seed * 31) & 0xFF);
    WriteWholeFile(path, SerBytes({width, height, 8}, frame));
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CliPreviews, SameFilesAsTheEngineAndTheRunsLinesInMemo) {
    TempFolder cli, engine;
    for (const TempFolder* dir : {&cli, &engine}) {
        WriteSer(dir->Path("a.ser"), 40, 30, 1);
        WriteSer(dir->Path("b.ser"), 40, 30, 2);
        WriteWholeFile(dir->Path("bad.ser"), SerBytes({0, 0, 0}));
    }
    const CommandResult run = RunCli({"previews", "--denoise", cli.Path() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    SerGeometryMemory geometry;
    LoggedConversion hooks(true);
    RunConversion(engine.Path(), geometry, hooks, SystemFileOps(), oneThread);
    std::string expectedOut, memo;
    for (std::string line : hooks.Lines) {
        if (const auto at = line.find(engine.Path()); at != std::string::npos)
            line.replace(at, engine.Path().size(), cli.Path());
        expectedOut += line + "\n";
        if (line.rfind("Memo saved", 0) != 0) memo += line + "\r\n";
    }
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(ReadWholeFile(cli.Path("Memo.txt")), EncodeLogText(Utf8ToUtf16(memo), CodePage::Utf8));

    const std::vector<std::string> names = {
        "SER-Time=210536-N\xC2\xB0"
        "1.jpg",
        "SER-Time=210536-N\xC2\xB0"
        "2.jpg"};
    for (const std::string& name : names) {
        ASSERT_TRUE(std::filesystem::exists(cli.Path(name))) << name;
        EXPECT_EQ(ReadWholeFile(cli.Path(name)), ReadWholeFile(engine.Path(name))) << name;
    }
}

// Several folders in one call share the geometry memory, as runs in one
// window do; a locale that is not UTF-8 writes Memo.txt in Windows-1252.
TEST(CliPreviews, FoldersInTurnAndTheLocalesCodePage) {
    TempFolder first, second;
    WriteSer(first.Path("a.ser"), 8, 8, 1);
    WriteSer(second.Path("b.ser"), 8, 8, 2);
    const CommandResult run = RunCli({"previews", first.Path(), second.Path()}, "C");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Processing SER file: " + first.Path("a.ser") +
                           "\nDetected Width: 8 | Height: 8 | Pixel Depth: 8\nMemo saved as Memo.txt in: " +
                           first.Path() + "\nProcessing SER file: " + second.Path("b.ser") +
                           "\nMemo saved as Memo.txt in: " + second.Path() + "\n");
    EXPECT_EQ(ReadWholeFile(second.Path("Memo.txt")), "Processing SER file: " + second.Path("b.ser") + "\r\n");
}

TEST(CliGif, FullSizeScaledAndAnimatedForms) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 40, 30);
    fixtures::WriteJpeg(dir.Path("b.JPG"), 40, 30);
    fixtures::WriteJpeg(dir.Path("c.jpg"), 20, 10);

    const CommandResult full = RunCli({"gif", dir.Path()});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, dir.Path("Animation_100~.gif") + "\n");
    const DecodedGif plain = DecodeGifFile(dir.Path("Animation_100~.gif"));
    EXPECT_EQ(plain.Version, "87a");
    ASSERT_EQ(plain.Images.size(), 3u);
    EXPECT_EQ(plain.Images[2].Width, 20);

    // The same file the export writes for the window's index of the folder.
    TempFolder elsewhere;
    EntryListExport hooks({{40, 30, dir.Path("a.jpg")}, {40, 30, dir.Path("b.JPG")}, {20, 10, dir.Path("c.jpg")}},
                          elsewhere.Path());
    const auto reference = ExportGif({}, hooks, SystemFileOps(), oneThread);
    ASSERT_TRUE(reference);
    EXPECT_EQ(ReadWholeFile(dir.Path("Animation_100~.gif")), ReadWholeFile(*reference));

    const CommandResult scaled = RunCli({"gif", "--scale", "2", dir.Path()});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.out, dir.Path("Animation_50~.gif") + "\n");
    EXPECT_EQ(DecodeGifFile(dir.Path("Animation_50~.gif")).Images.at(0).Width, 20);

    const CommandResult animated = RunCli({"gif", "--loop", "--delay", "120", dir.Path()});
    ASSERT_EQ(animated.status, 0) << animated.err;
    EXPECT_EQ(animated.out, dir.Path("Animation_100~[1].gif") + "\n");
    const DecodedGif gif89 = DecodeGifFile(dir.Path("Animation_100~[1].gif"));
    EXPECT_EQ(gif89.Version, "89a");
    EXPECT_TRUE(gif89.LoopsForever);
    ASSERT_EQ(gif89.Images.size(), 3u);
    for (const DecodedImage& image : gif89.Images) EXPECT_EQ(image.DelayCentiseconds, 12);
}

TEST(CliIndex, OneLinePerGroupAndTheTotal) {
    TempFolder dir;
    fixtures::WritePng(dir.Path("a.png"), 8, 6);
    fixtures::WritePng(dir.Path("b.png"), 8, 6);
    fixtures::WritePng(dir.Path("c.PNG"), 4, 4);
    const CommandResult run = RunCli({"index", "--png", dir.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1\t8x6\t2\ta.png\tb.png\n2\t4x4\t1\tc.PNG\tc.PNG\ntotal\t2 groups\t3 images\n");
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // "DIR" stands for the test's folder
    int status;
    std::string errStart;
};

class CliExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CliExitStatus, ReportsOnStandardError) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 16, 16);
    WriteWholeFile(dir.Path("b.jpg"), "not a JPEG at all");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (arg.rfind("DIR", 0) == 0) arg.replace(0, 3, dir.Path());
    const CommandResult run = RunCli(args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err.rfind(GetParam().errStart, 0), 0u) << run.err;
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));  // nothing written
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExitStatus,
    ::testing::Values(ExitCase{"missing_folder", {"gif", "DIR/absent"}, 2, "quorvale-cli: cannot use folder '"},
                      ExitCase{"bad_scale", {"gif", "--scale", "0", "DIR"}, 2, "quorvale-cli: --scale must be"},
                      ExitCase{"unknown_option", {"index", "--fast", "DIR"}, 2, "quorvale-cli: unknown option"},
                      ExitCase{"undecodable_image", {"gif", "DIR"}, 1, "quorvale-cli: "},
                      ExitCase{"undecodable_in_index", {"index", "DIR/"}, 1, "quorvale-cli: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C ends the run after the file in hand, as Stop does: the previews so
// far stay, Memo.txt is written, no temporary file is left, exit 130.
TEST(CliInterrupt, SigintStopsAfterTheFileInHand) {
    TempFolder dir;
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.ser", i);
        WriteSer(dir.Path(name), 256, 256, unsigned(i));
    }
    const CommandResult run = RunCli({"previews", dir.Path()}, "C.UTF-8", [](pid_t pid) { ::kill(pid, SIGINT); });
    EXPECT_EQ(run.status, 130) << run.err;
    const std::vector<std::string> names = ListFolder(dir.Path());
    const auto previews =
        std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("SER-Time=", 0) == 0; });
    EXPECT_GE(previews, 1);
    EXPECT_LT(previews, kFiles);
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Memo.txt") != names.end());
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::string& n) { return n.rfind(".quorvale-part-", 0) == 0; }));
}

}  // namespace
}  // namespace quorvale::testing
