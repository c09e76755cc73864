// quorvale-cli as a real process on a machine with no display: the files
// it writes match the engines', its exit statuses, and Ctrl-C.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../gif/GifTestUtil.h"
#include "../support/CommandLineRunner.h"
#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "../support/KilledWriter.h"
#include "../support/SerFiles.h"
#include "../support/SmallTmpfs.h"
#include "gif/GifExport.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "ser/ConversionRun.h"

namespace quorvale::testing {
namespace {

// The engines' output to compare with, made item by item.
Workers oneThread{1};

// Runs the built quorvale-cli; see RunProcess. A `launcher` runs the program
// (its words come first).
CommandResult RunCli(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8",
                     const std::function<void(pid_t)>& onFirstLine = {},
                     const std::vector<std::string>& launcher = {}) {
    return RunProcess(QUORVALE_CLI_PATH, args, locale, onFirstLine, launcher);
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
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvale-cli: " + cli.Path("bad.ser") +
                           ": invalid SER header: width 0, height 0, pixel depth 0 (width and height must be at least "
                           "1, the depth 1 to 16)\nquorvale-cli: 1 capture could not be converted\n");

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

struct TakenNameCase {
    const char* name;
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
};

class CliGifTakenName : public ::testing::TestWithParam<TakenNameCase> {};

// Whatever holds the first name, the series passes over it to the next name
// and leaves it as it is.
TEST_P(CliGifTakenName, PassesOverWhateverHoldsTheName) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 16, 16);
    const std::string taken = dir.Path("Animation_100~.gif");
    if (!GetParam().make(taken)) GTEST_SKIP() << "cannot make one here";
    struct stat before {};
    ASSERT_EQ(::lstat(taken.c_str(), &before), 0);
    const CommandResult run = RunCli({"gif", dir.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir.Path("Animation_100~[1].gif") + "\n");
    EXPECT_EQ(DecodeGifFile(dir.Path("Animation_100~[1].gif")).Images.size(), 1u);
    struct stat after {};
    ASSERT_EQ(::lstat(taken.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliGifTakenName,
    ::testing::Values(TakenNameCase{"File",
                                    [](const std::string& p) {
                                        WriteWholeFile(p, "x");
                                        return true;
                                    }},
                      TakenNameCase{"Folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
                      TakenNameCase{"Fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
                      TakenNameCase{"DanglingLink",
                                    [](const std::string& p) { return ::symlink("nowhere", p.c_str()) == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that cannot be made where the animation is to go (here a path
// longer than the system takes, in a folder that is fine) is refused before
// any image is read: the undecodable image is never reached.
TEST(CliGif, ANameThatCannotBeMadeIsRefusedBeforeAnyImageIsRead) {
    TempFolder images, out;
    fixtures::WriteJpeg(images.Path("a.jpg"), 16, 16);
    WriteWholeFile(images.Path("b.jpg"), "not a JPEG at all");
    const std::size_t pathMax = std::size_t(::pathconf("/", _PC_PATH_MAX));
    const std::string deep = out.NestedFolderOfLength(pathMax - 10);
    const CommandResult run = RunCli({"gif", "-o", deep, images.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvale-cli: " + deep + "/Animation_100~.gif: cannot create: File name too long\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(deep), std::vector<std::string>{});
}

// --quality: the export's quality quantizer, in a GIF89a even without --loop
// or --delay; with them, it loops and waits as asked.
TEST(CliGif, QualityIsTheQualityExportInAGif89a) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 40, 30);
    fixtures::WriteJpeg(dir.Path("b.jpg"), 40, 30);
    const CommandResult run = RunCli({"gif", "--quality", dir.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir.Path("Animation_100~.gif") + "\n");
    const DecodedGif gif = DecodeGifFile(dir.Path("Animation_100~.gif"));
    EXPECT_EQ(gif.Version, "89a");
    EXPECT_FALSE(gif.LoopsForever);
    ASSERT_EQ(gif.Images.size(), 2u);

    TempFolder elsewhere;
    EntryListExport hooks({{40, 30, dir.Path("a.jpg")}, {40, 30, dir.Path("b.jpg")}}, elsewhere.Path());
    GifExportSettings settings;
    settings.Quantizer = GifQuantizer::Quality;
    settings.Format.Gif89a = true;
    const auto reference = ExportGif(settings, hooks, SystemFileOps(), oneThread);
    ASSERT_TRUE(reference);
    EXPECT_EQ(ReadWholeFile(dir.Path("Animation_100~.gif")), ReadWholeFile(*reference));

    const CommandResult looped = RunCli({"gif", "--quality", "--loop", "--delay", "50", dir.Path()});
    ASSERT_EQ(looped.status, 0) << looped.err;
    const DecodedGif animated = DecodeGifFile(dir.Path("Animation_100~[1].gif"));
    EXPECT_TRUE(animated.LoopsForever);
    for (const DecodedImage& image : animated.Images) EXPECT_EQ(image.DelayCentiseconds, 5);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(animated.Images.at(i).Pixels, gif.Images[i].Pixels);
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
    std::vector<std::string> args;  // "DIR" stands for the test's folder, here and in err
    int status;
    std::string err;  // the start of standard error
};

std::string WithFolder(std::string text, const std::string& folder) {
    for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + folder.size()))
        text.replace(at, 3, folder);
    return text;
}

class CliExitStatus : public ::testing::TestWithParam<ExitCase> {};

// One rule for every command: 2 when the words of the command line are
// wrong, 1 when a file or folder they name is missing, of the wrong kind or
// cannot be used, as for any job that fails; nothing is written either way.
TEST_P(CliExitStatus, OneRuleForEveryCommand) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 16, 16);
    WriteWholeFile(dir.Path("b.jpg"), "not a JPEG at all");
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) arg = WithFolder(arg, dir.Path());
    const CommandResult run = RunCli(args);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1).rfind(WithFolder(GetParam().err, dir.Path()), 0), 0u)
        << run.err;
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));  // nothing written
}

const std::string kMissing = "quorvale-cli: DIR/absent: cannot read folder: No such file or directory\n";
const std::string kNoOutput = "quorvale-cli: DIR/absent: cannot use as output folder: No such file or directory\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExitStatus,
    ::testing::Values(
        // A folder to read that is missing, or no folder.
        ExitCase{"previews_missing_folder", {"previews", "DIR/absent/"}, 1, kMissing},
        ExitCase{"report_missing_folder", {"report", "DIR", "DIR/absent"}, 1, kMissing},
        ExitCase{"gif_missing_folder", {"gif", "DIR/absent"}, 1, kMissing},
        ExitCase{"index_missing_folder", {"index", "DIR/absent"}, 1, kMissing},
        ExitCase{"info_missing_file", {"info", "DIR/absent"}, 1, "quorvale-cli: DIR/absent: cannot open: "},
        ExitCase{"thumbnail_missing_input",
                 {"thumbnail", "DIR/absent.ser", "DIR/t.png"},
                 1,
                 "quorvale-cli: DIR/absent.ser: cannot open: No such file or directory\n"},
        ExitCase{"previews_of_a_file", {"previews", "DIR/a.jpg"}, 1, "quorvale-cli: DIR/a.jpg: not a folder\n"},
        ExitCase{"index_of_a_file", {"index", "DIR/a.jpg"}, 1, "quorvale-cli: DIR/a.jpg: not a folder\n"},
        // A folder to write into that is missing.
        ExitCase{"previews_output_missing", {"previews", "-o", "DIR/absent", "DIR"}, 1, kNoOutput},
        ExitCase{"gif_output_missing", {"gif", "--output=DIR/absent", "DIR"}, 1, kNoOutput},
        ExitCase{"report_output_missing", {"report", "-o", "DIR/absent/night.html", "DIR"}, 1, kNoOutput},
        ExitCase{"thumbnail_output_missing", {"thumbnail", "DIR/a.jpg", "DIR/absent/t.png"}, 1, kNoOutput},
        ExitCase{"thumbnail_over_its_input",
                 {"thumbnail", "DIR/a.jpg", "DIR/a.jpg"},
                 1,
                 "quorvale-cli: DIR/a.jpg: the input file, which the thumbnail would replace\n"},
        // A job that fails on what it reads.
        ExitCase{"gif_undecodable_image", {"gif", "DIR"}, 1, "quorvale-cli: DIR/b.jpg: "},
        ExitCase{"index_undecodable_image", {"index", "DIR/"}, 1, "quorvale-cli: DIR/b.jpg: "},
        // Words that are wrong, whatever the files.
        ExitCase{"no_command", {}, 2, "quorvale-cli: no command given\n"},
        ExitCase{"unknown_command", {"paint", "DIR"}, 2, "quorvale-cli: unknown command 'paint'\n"},
        ExitCase{"unknown_option", {"index", "--fast", "DIR/absent"}, 2, "quorvale-cli: unknown option '--fast'\n"},
        ExitCase{"missing_value", {"gif", "DIR", "--scale"}, 2, "quorvale-cli: option '--scale' needs a value\n"},
        ExitCase{"value_out_of_range", {"gif", "--scale", "0", "DIR/absent"}, 2, "quorvale-cli: --scale must be"},
        ExitCase{"no_folder", {"previews"}, 2, "quorvale-cli: no folder given\n"},
        ExitCase{"two_folders_for_one", {"gif", "DIR", "DIR"}, 2, "quorvale-cli: one folder only\n"},
        ExitCase{"stretch_without_colour",
                 {"previews", "--stretch", "DIR"},
                 2,
                 "quorvale-cli: --stretch works with --colour only\n"},
        ExitCase{"output_for_two_folders",
                 {"previews", "-o", "DIR", "DIR", "DIR"},
                 2,
                 "quorvale-cli: --output takes the previews of one folder only\n"},
        ExitCase{"report_json_with_output",
                 {"report", "--json", "-o", "DIR/x.html", "DIR"},
                 2,
                 "quorvale-cli: --json prints to standard output and takes no --output\n"},
        // A folder named twice counts once: these are two.
        ExitCase{"report_several_folders_without_output",
                 {"report", "DIR", "/"},
                 2,
                 "quorvale-cli: --output is needed with several folders\n"},
        ExitCase{"thumbnail_too_many_operands",
                 {"thumbnail", "DIR/a", "DIR/b", "DIR/c"},
                 2,
                 "quorvale-cli: too many operands: 'DIR/c'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Output folders ------------------------------------------------------------

// Permission bits bind root only without its power to override them: as
// root, the program runs with that power dropped, so that a folder of mode
// 0555 is read-only to it as to anyone. Empty for other users.
std::vector<std::string> BoundByPermissions() {
    if (::geteuid() != 0) return {};
    return {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--inh-caps=-all", "--"};
}

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BoundByPermissions().empty() && RunCli({"--version"}, "C.UTF-8", {}, BoundByPermissions()).status != 0)
            GTEST_SKIP() << "cannot run the program without root's power over permissions";
    }
};

// A folder made read-only for the life of the guard.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        std::filesystem::permissions(path_, std::filesystem::perms(0555));
    }
    ~ReadOnlyFolder() { std::filesystem::permissions(path_, std::filesystem::perms(0755)); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string path_;
};

// Every file of `dir` but the captures, by name, taken out of the folder.
std::map<std::string, std::string> TakeWrittenFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFolder(dir)) {
        if (ExtractFileExt(name) == ".ser") continue;
        files[name] = ReadWholeFile(JoinPath(dir, name));
        std::filesystem::remove(JoinPath(dir, name));
    }
    return files;
}

// Captures on a read-only disk: the previews and Memo.txt written elsewhere
// are those of a run in place, byte for byte; the log names the captures
// where they are.
TEST_F(CliOutput, PreviewsBesideReadOnlyCapturesAreTheFilesOfARunInPlace) {
    TempFolder captures, out;
    WriteSer(captures.Path("a.ser"), 40, 30, 1);
    WriteSer(captures.Path("b.ser"), 24, 16, 2, LocalTime(22, 0, 4));
    const CommandResult inPlace = RunCli({"previews", "--denoise", captures.Path()});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    const std::map<std::string, std::string> expected = TakeWrittenFiles(captures.Path());
    ASSERT_EQ(expected.size(), 3u);  // two previews and Memo.txt

    CommandResult elsewhere;
    {
        const ReadOnlyFolder readOnly(captures.Path());
        elsewhere = RunCli({"previews", "--denoise", "-o", out.Path() + "/", captures.Path()}, "C.UTF-8", {},
                           BoundByPermissions());
    }
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.err, "");
    std::string expectedOut = inPlace.out;
    expectedOut.replace(expectedOut.rfind(captures.Path()), captures.Path().size(), out.Path());
    EXPECT_EQ(elsewhere.out, expectedOut);
    EXPECT_EQ(ListFolder(captures.Path()), (std::vector<std::string>{"a.ser", "b.ser"}));
    EXPECT_EQ(TakeWrittenFiles(out.Path()), expected);
}

// The animation goes into the output folder under a name free there, with
// the bytes an export in place writes.
TEST_F(CliOutput, GifIntoAnotherFolderUnderANameFreeThere) {
    TempFolder images, out;
    fixtures::WriteJpeg(images.Path("a.jpg"), 40, 30);
    fixtures::WriteJpeg(images.Path("b.jpg"), 40, 30);
    const CommandResult inPlace = RunCli({"gif", "--scale", "2", images.Path()});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    WriteWholeFile(out.Path("Animation_50~.gif"), "an earlier export");

    CommandResult elsewhere;
    {
        const ReadOnlyFolder readOnly(images.Path());
        elsewhere =
            RunCli({"gif", "--output", out.Path(), "--scale", "2", images.Path()}, "C.UTF-8", {}, BoundByPermissions());
    }
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out, out.Path("Animation_50~[1].gif") + "\n");
    EXPECT_EQ(ReadWholeFile(out.Path("Animation_50~[1].gif")), ReadWholeFile(images.Path("Animation_50~.gif")));
    EXPECT_EQ(ReadWholeFile(out.Path("Animation_50~.gif")), "an earlier export");
    EXPECT_EQ(ListFolder(images.Path()), (std::vector<std::string>{"Animation_50~.gif", "a.jpg", "b.jpg"}));
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // IN: read-only captures and images; OUT: a folder of output folders
    std::string folder;             // the folder named, in the same terms
    std::string problem;
};

class CliOutputRefused : public CliOutput, public ::testing::WithParamInterface<RefusalCase> {};

// A folder that cannot take the output ends the command at once with exit
// 1, naming it, before any input is read: had the captures or images been
// read, the log would have lines or the undecodable image would be named.
TEST_P(CliOutputRefused, BeforeAnyInputIsRead) {
    TempFolder root;
    const std::string in = root.Path("in"), out = root.Path("out");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out + "/read-only");
    WriteSer(in + "/a.ser", 16, 16, 1);
    WriteWholeFile(in + "/b.jpg", "not a JPEG at all");
    WriteWholeFile(out + "/file", "x");
    const auto expand = [&](std::string word) {
        if (const auto at = word.find("IN"); at != std::string::npos) return word.replace(at, 2, in);
        if (const auto at = word.find("OUT"); at != std::string::npos) return word.replace(at, 3, out);
        return word;
    };
    std::vector<std::string> args;
    for (const std::string& word : GetParam().args) args.push_back(expand(word));

    CommandResult run;
    {
        const ReadOnlyFolder readOnlyOutput(out + "/read-only"), readOnlyInput(in);
        run = RunCli(args, "C.UTF-8", {}, BoundByPermissions());
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvale-cli: " + expand(GetParam().folder) + ": " + GetParam().problem + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(in), (std::vector<std::string>{"a.ser", "b.jpg"}));
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"file", "read-only"}));
    EXPECT_EQ(ListFolder(out + "/read-only"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOutputRefused,
    ::testing::Values(
        RefusalCase{"previews_into_a_missing_folder",
                    {"previews", "-o", "OUT/absent", "IN"},
                    "OUT/absent",
                    "cannot use as output folder: No such file or directory"},
        RefusalCase{"previews_into_a_file", {"previews", "--output=OUT/file", "IN"}, "OUT/file", "not a folder"},
        RefusalCase{"previews_into_a_read_only_folder",
                    {"previews", "-oOUT/read-only/", "IN"},
                    "OUT/read-only",
                    "cannot write into this folder: Permission denied"},
        RefusalCase{"previews_in_place", {"previews", "IN"}, "IN", "cannot write into this folder: Permission denied"},
        RefusalCase{"gif_into_a_read_only_folder",
                    {"gif", "--output", "OUT/read-only", "IN"},
                    "OUT/read-only",
                    "cannot write into this folder: Permission denied"},
        RefusalCase{"gif_in_place", {"gif", "IN"}, "IN", "cannot write into this folder: Permission denied"},
        RefusalCase{"thumbnail_into_a_read_only_folder",
                    {"thumbnail", "IN/a.ser", "OUT/read-only/a.png"},
                    "OUT/read-only",
                    "cannot write into this folder: Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file manager's thumbnail service may make the empty output file itself,
// in a folder the program may not add files to: that file is filled.
TEST_F(CliOutput, ThumbnailFillsAnEmptyFileMadeForItInAReadOnlyFolder) {
    TempFolder captures, thumbnails;
    WriteSer(captures.Path("a.ser"), 16, 16, 1);
    WriteWholeFile(thumbnails.Path("a.png"), "");
    CommandResult run;
    {
        const ReadOnlyFolder readOnly(thumbnails.Path());
        run = RunCli({"thumbnail", captures.Path("a.ser"), thumbnails.Path("a.png")}, "C.UTF-8", {},
                     BoundByPermissions());
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(thumbnails.Path("a.png")).substr(0, 8), "\x89PNG\r\n\x1A\n");
}

// ---- Hints ---------------------------------------------------------------------

// A folder without .ser files is named on standard error, with the captures
// there that are not read because of their extension's case; the run and
// its exit status stay as they were.
TEST(CliHints, PreviewsNamesFoldersWithoutSerFilesAndTheCapturesNotRead) {
    TempFolder empty, otherCase, some;
    WriteWholeFile(empty.Path("notes.txt"), "x");
    for (const char* name : {"c1.SER", "c2.SER", "c3.SER", "c4.SER", "c5.SER", "c6.SER", "d.Ser"})
        WriteSer(otherCase.Path(name), 8, 8, 1);
    WriteSer(some.Path("a.ser"), 8, 8, 1);
    WriteSer(some.Path("B.SER"), 8, 8, 2);
    const CommandResult run = RunCli({"previews", empty.Path(), otherCase.Path(), some.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quorvale-cli: " + empty.Path() + ": no .ser files\nquorvale-cli: " + otherCase.Path() +
                           ": no .ser files; not read, as the extension must be \".ser\" in lower case: c1.SER, "
                           "c2.SER, c3.SER, c4.SER, c5.SER and 2 more\n");
    EXPECT_EQ(ListFolder(otherCase.Path()).size(), 8u);  // the captures and Memo.txt
    EXPECT_EQ(ListFolder(some.Path()).size(), 4u);       // one preview more
}

// report and info give the same hint, once per folder, and go on: an empty
// page, no facts.
TEST(CliHints, ReportAndInfoNameAFolderWithoutSerFiles) {
    TempFolder otherCase;
    WriteSer(otherCase.Path("c.SER"), 8, 8, 1);
    const std::string hint = "quorvale-cli: " + otherCase.Path() +
                             ": no .ser files; not read, as the extension must be \".ser\" in lower case: c.SER\n";
    const CommandResult info = RunCli({"info", otherCase.Path()});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, hint);
    const CommandResult report = RunCli({"report", otherCase.Path()});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.err, hint);
    EXPECT_TRUE(std::filesystem::exists(otherCase.Path("Quorvale-report.html")));
}

struct GifHintCase {
    const char* name;
    bool pngFiles, jpegFiles, withPng;
    std::string hint;
};

class CliGifHint : public ::testing::TestWithParam<GifHintCase> {};

TEST_P(CliGifHint, FollowsTheError) {
    const GifHintCase& c = GetParam();
    TempFolder dir;
    if (c.pngFiles) fixtures::WritePng(dir.Path("a.png"), 8, 6);
    if (c.jpegFiles) fixtures::WriteJpeg(dir.Path("a.JPG"), 8, 6);
    const CommandResult run = RunCli(c.withPng ? std::vector<std::string>{"gif", "--png", dir.Path()}
                                               : std::vector<std::string>{"gif", dir.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quorvale-cli: no " + std::string(c.withPng ? "PNG" : "JPG") + " files in " + dir.Path() + c.hint + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliGifHint,
                         ::testing::Values(GifHintCase{"png_files_without_png", true, false, false,
                                                       "; it has PNG files: add --png to use them"},
                                           GifHintCase{"jpeg_files_with_png", false, true, true,
                                                       "; it has JPEG files: leave out --png to use them"},
                                           GifHintCase{"an_empty_folder", false, false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Previews(const std::vector<std::string>& names) {
    std::vector<std::string> previews;
    for (const std::string& name : names)
        if (name.rfind("SER-Time=", 0) == 0) previews.push_back(name);
    return previews;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct SignalCase {
    const char* name;
    int signal;
};

class CliInterrupt : public ::testing::TestWithParam<SignalCase> {};

// Ctrl-C, SIGTERM and a hang-up (the SSH connection dropped) end the run
// after the file in hand, as Stop does: the previews so far stay, Memo.txt
// is written, no temporary file is left, and the exit status is 128 + the
// signal.
constexpr int kManyFiles = 300;

void WriteManyCaptures(const TempFolder& dir) {
    for (int i = 0; i < kManyFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.ser", i);
        WriteSer(dir.Path(name), 256, 256, unsigned(i));
    }
}

TEST_P(CliInterrupt, StopsAfterTheFileInHand) {
    TempFolder dir;
    WriteManyCaptures(dir);
    const int signal = GetParam().signal;
    const CommandResult run = RunCli({"previews", dir.Path()}, "C.UTF-8", [signal](pid_t pid) { ::kill(pid, signal); });
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    const std::vector<std::string> names = ListFolder(dir.Path());
    const auto previews = Previews(names).size();
    EXPECT_GE(previews, 1u);
    EXPECT_LT(previews, std::size_t(kManyFiles));
    EXPECT_TRUE(Has(names, "Memo.txt"));
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const std::string& n) { return n.rfind(".quorvale-part-", 0) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(SignalCase{"Sigint", SIGINT}, SignalCase{"Sigterm", SIGTERM},
                                           SignalCase{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started with nohup, so that a dropped SSH connection leaves the night's run
// going: the hang-up is ignored and every capture gets its preview.
TEST(CliInterruptIgnored, NohupKeepsAHangUpFromStoppingTheRun) {
    TempFolder dir;
    WriteManyCaptures(dir);
    const CommandResult run =
        RunCli({"previews", dir.Path()}, "C.UTF-8", [](pid_t pid) { ::kill(pid, SIGHUP); }, {"nohup"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Previews(ListFolder(dir.Path())).size(), std::size_t(kManyFiles));
}

// A run killed outright may leave a temporary file in a folder it wrote;
// the next run there removes it, but not the file of a run still going.
TEST(CliPreviews, ARunRemovesWhatKilledRunsLeftAndKeepsWhatLiveOnesWrite) {
    TempFolder dir;
    WriteSer(dir.Path("a.ser"), 8, 8, 1);
    const pid_t killed = BeginWritingInChild(dir.Path("Memo.txt"));
    const pid_t running =
        BeginWritingInChild(dir.Path("SER-Time=210536-N\xC2\xB0"
                                     "1.jpg"));
    ASSERT_GT(killed, 0);
    ASSERT_GT(running, 0);
    KillAndCollect(killed);
    const auto temporaries = [&] {
        std::vector<std::string> names = ListFolder(dir.Path());
        std::erase_if(names, [](const std::string& n) { return n.rfind(".quorvale-part-", 0) != 0; });
        return names;
    };
    const std::vector<std::string> before = temporaries();
    ASSERT_EQ(before.size(), 2u);

    const CommandResult run = RunCli({"previews", dir.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> after = temporaries();
    KillAndCollect(running);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].find("-" + std::to_string(running) + "-"), std::string::npos) << after[0];
}

// Captures that cannot be read (a link to nothing, a FIFO) among good ones:
// each gets an ERROR line naming it, on standard output and in Memo.txt,
// and the run goes on; the exit status says how many failed.
// Every file that cannot be used is named on standard error with the reason
// `info` gives, counted in the exit status, and left without a preview: the
// ones the window skips too (an invalid header, a file that cannot be read)
// and the ones it would make a preview of from whatever their bytes are (no
// signature, a header cut short). Their numbers are used up, as in the window.
TEST(CliPreviews, NamesEveryFileItCannotUseAndGoesOn) {
    TempFolder dir;
    WriteSer(dir.Path("a.ser"), 8, 8, 1);
    ASSERT_EQ(::symlink("nowhere.ser", dir.Path("b-dangling.ser").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.Path("c-fifo.ser").c_str(), 0644), 0);
    WriteWholeFile(dir.Path("d-empty.ser"), "");
    WriteWholeFile(dir.Path("e-no-width.ser"), SerBytes({0, 8, 8}));
    const std::string good = SerBytes({8, 8, 8}, std::string(64, 'x'));
    WriteWholeFile(dir.Path("f-short-header.ser"), good.substr(0, 177));
    WriteWholeFile(dir.Path("g-no-signature.ser"), "NOT-A-SER-FILE" + good.substr(14));
    WriteSer(dir.Path("h.ser"), 8, 8, 2);
    const CommandResult run = RunCli({"previews", dir.Path()});
    EXPECT_EQ(run.status, 1);

    const std::string notSer = "not a SER file (it does not start with \"LUCAM-RECORDER\")";
    const std::vector<std::string> reasons = {
        dir.Path("b-dangling.ser") + ": cannot open: No such file or directory",
        dir.Path("c-fifo.ser") + ": cannot open: Not a regular file",
        dir.Path("d-empty.ser") + ": " + notSer,
        dir.Path("e-no-width.ser") +
            ": invalid SER header: width 0, height 8, pixel depth 8 (width and height "
            "must be at least 1, the depth 1 to 16)",
        dir.Path("f-short-header.ser") + ": not a complete SER file (its header ends after 177 of 178 bytes)",
        dir.Path("g-no-signature.ser") + ": " + notSer,
    };
    std::string err;
    for (const std::string& reason : reasons) err += "quorvale-cli: " + reason + "\n";
    EXPECT_EQ(run.err, err + "quorvale-cli: 6 captures could not be converted\n");

    // The log keeps the window's lines, and says what it skipped where the
    // window's lines would not.
    const std::string memo = ReadWholeFile(dir.Path("Memo.txt"));
    for (const std::size_t i : {0, 1, 4, 5}) {
        const std::string line = "ERROR: " + reasons[i] + " - Skipping!";
        EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line;
        EXPECT_NE(memo.find(line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(Previews(ListFolder(dir.Path())), (std::vector<std::string>{"SER-Time=210536-N\xC2\xB0"
                                                                          "1.jpg",
                                                                          "SER-Time=210536-N\xC2\xB0"
                                                                          "8.jpg"}));
}

// A disk that fills up during a run: the previews made ahead give back the
// room their temporary files take before the failing one is tried again, so
// the files written are the same with one thread and with four, and the log
// of the run is still saved beside them.
TEST(CliPreviews, AFullDiskStopsAtTheSameFileWhateverTheThreads) {
    TempFolder captures;
    for (int i = 0; i < 30; ++i) {
        std::string frame(400 * 320, '\0');
        std::uint32_t noise = 2654435761u * std::uint32_t(i + 1);
        for (char& sample : frame) sample = char((noise = noise * 1664525u + 1013904223u) >> 24);
        WriteWholeFile(captures.Path(std::to_string(100 + i) + ".ser"), SerBytes({400, 320, 8}, frame));
    }
    std::map<std::string, std::string> written[2];
    for (const int threads : {1, 8}) {
        SmallTmpfs disk(2048);
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
        const CommandResult run = RunCli({"previews", "-o", disk.Path(), captures.Path()}, "C.UTF-8", {},
                                         {"env", "QUORVALE_THREADS=" + std::to_string(threads)});
        EXPECT_EQ(run.status, 1) << threads << " threads";
        EXPECT_NE(run.err.find(": cannot write: No space left on device\n"), std::string::npos) << run.err;
        std::map<std::string, std::string>& files = written[threads == 1 ? 0 : 1];
        for (const std::string& name : ListFolder(disk.Path())) files[name] = ReadWholeFile(disk.Path(name));
        ASSERT_EQ(files.count("Memo.txt"), 1u) << threads << " threads: " << run.err;
        EXPECT_GT(files.size(), 5u);
        EXPECT_LT(files.size(), 30u);
    }
    const auto names = [](const std::map<std::string, std::string>& files) {
        std::vector<std::string> list;
        for (const auto& [name, bytes] : files) list.push_back(name);
        return list;
    };
    ASSERT_EQ(names(written[0]), names(written[1]));
    for (const auto& [name, bytes] : written[0]) EXPECT_TRUE(bytes == written[1][name]) << name;
}

// Standard output that cannot be written (a full device, a pipe nobody
// reads): the job still does its work, then says so and exits 1.
TEST(CliStdout, AnUnwritableStandardOutputIsAFailure) {
    TempFolder dir;
    fixtures::WritePng(dir.Path("a.png"), 8, 6);
    WriteSer(dir.Path("a.ser"), 8, 8, 1);
    const struct {
        StandardOutput to;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {StandardOutput::Full, {"index", "--png", dir.Path()}, "No space left on device"},
        {StandardOutput::ClosedPipe, {"index", "--png", dir.Path()}, "Broken pipe"},
        {StandardOutput::Full, {"previews", dir.Path()}, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.reason);
        const CommandResult run = RunProcess(QUORVALE_CLI_PATH, c.args, "C.UTF-8", {}, {}, c.to);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quorvale-cli: standard output: cannot write: " + c.reason + "\n");
    }
    EXPECT_TRUE(Has(ListFolder(dir.Path()), "Memo.txt"));
    EXPECT_EQ(Previews(ListFolder(dir.Path())).size(), 1u);
}

// Exports started together in one folder, many times over: every file
// survives and each run prints the path of its own.
TEST(CliGif, ExportsStartedTogetherEachKeepTheirFile) {
    TempFolder dir;
    fixtures::WriteJpeg(dir.Path("a.jpg"), 64, 48);
    fixtures::WriteJpeg(dir.Path("b.jpg"), 64, 48);
    constexpr int kRounds = 8, kRuns = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<CommandResult> runs(kRuns);
        std::vector<std::thread> threads;
        for (int r = 0; r < kRuns; ++r)
            threads.emplace_back([&, r] { runs[std::size_t(r)] = RunCli({"gif", dir.Path()}); });
        for (std::thread& t : threads) t.join();
        std::set<std::string> printed;
        for (const CommandResult& run : runs) {
            EXPECT_EQ(run.status, 0) << run.err;
            printed.insert(run.out);
        }
        EXPECT_EQ(printed.size(), std::size_t(kRuns));
        std::vector<std::string> gifs = ListFolder(dir.Path());
        std::erase_if(gifs, [](const std::string& n) { return !HasExtensionIgnoringCase(n, "gif"); });
        ASSERT_EQ(gifs.size(), std::size_t(kRuns));
        for (const std::string& gif : gifs) {
            EXPECT_TRUE(printed.count(dir.Path(gif) + "\n")) << gif;
            EXPECT_EQ(DecodeGifFile(dir.Path(gif)).Images.size(), 2u);
            std::filesystem::remove(dir.Path(gif));
        }
    }
}

// A disk that fills up while the GIF is written: the message names the file
// and the cause, and nothing is left on the disk.
TEST(CliGif, AFullDiskNamesTheFileAndTheCause) {
    SmallTmpfs disk(512);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fixtures::WriteJpeg(disk.Path(name), 320, 240);
    // All but 8 KiB of the disk taken, which the frames exceed.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(disk.Path().c_str(), &fs), 0);
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    ASSERT_GT(free, 8u << 10);
    WriteWholeFile(disk.Path("filler"), std::string(free - (8u << 10), 'f'));
    const std::vector<std::string> before = ListFolder(disk.Path());

    const CommandResult run = RunCli({"gif", disk.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quorvale-cli: " + disk.Path("Animation_100~.gif") + ": cannot write: No space left on device\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(disk.Path()), before);
}

// On a terminal, control characters in names are shown escaped, as `ls`
// shows them; in a pipe and in Memo.txt the names are as they are.
TEST(CliPreviews, ControlCharactersAreEscapedOnATerminal) {
    TempFolder dir;
    const std::string name = "red-\x1B[31m-\xC2\x9B-caf\xC3\xA9.ser";  // ESC, then CSI as UTF-8
    WriteSer(dir.Path(name), 8, 8, 1);

    const CommandResult piped = RunCli({"previews", dir.Path()});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("Processing SER file: " + dir.Path(name) + "\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(dir.Path("Memo.txt")).find(dir.Path(name)), std::string::npos);

    const std::string shown = RunOnTerminal(QUORVALE_CLI_PATH, {"previews", dir.Path()});
    EXPECT_NE(shown.find("Processing SER file: " + dir.Path("red-\\033[31m-\\302\\233-caf\xC3\xA9.ser")),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("\x1B[31m"), std::string::npos);
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos);
}

}  // namespace
}  // namespace quorvale::testing
