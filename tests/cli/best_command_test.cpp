// quorvale-cli best as imagers run it: where the new files go and what is
// printed, the JSON, the exit statuses, a stop signal; and the new files as
// ffmpeg's SER reader sees them. The choice itself is the engine's
// (tests/best).

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/CommandLineRunner.h"
#include "../support/FileBytes.h"
#include "../support/SeeingCapture.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"

namespace quorvale::testing {
namespace {

// Runs the built program as a separate process in a UTF-8 locale, so what is checked is its real
// streams and exit status. The callback is handed the child's pid, which the interrupt test needs
// to signal it; the other tests leave it empty.
CommandResult RunCli(const std::vector<std::string>& args, const std::function<void(pid_t)>& onFirstLine = {}) {
    return RunProcess(QUORVALE_CLI_PATH, args, "C.UTF-8", onFirstLine);
}

// 24 frames of a planet through varying seeing, one torn.
SeeingCapture SmallNight(int depth = 8, std::int32_t colorId = 0, bool bigEndian = false) {
    SeeingCapture capture;
    capture.Depth = depth;
    capture.ColorId = colorId;
    capture.BigEndian = bigEndian;
    // The frame count fixes the numbers expected below: a quarter of 25 is 6.25, rounded up to 7.
    // The share is taken of the frames present, the damaged one included; a quarter of the 24
    // others would give 6.
    capture.Frames = VaryingSeeing(25, capture.Width, capture.Height, 15);
    // Index 4 counts from 0, so this is the frame that the JSON lists as frame 5 with the reason
    // "torn".
    capture.Frames[4].Damaged = Damage::RepeatedRows;
    capture.Frames[4].DamageRow = 80;
    return capture;
}

// `message` is the text between the "quorvale-cli: " prefix and the hint to try --help; the test
// adds both.
struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message;
};

class BestUsage : public ::testing::TestWithParam<UsageCase> {};

// Each case runs against a folder with a valid capture, so the arguments alone can be the cause of
// the refusal. Status 2 marks a usage error, apart from the 1 given when a file or folder fails.
TEST_P(BestUsage, IsRefusedBeforeAnythingIsRead) {
    TempFolder night;
    ASSERT_TRUE(SmallNight().Builder().Write(night / "a.ser"));
    std::vector<std::string> args{"best"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // The case is told apart by its name: if "no_input" is renamed here or in the list alone, the
    // folder is passed after all and the expected message never comes.
    if (GetParam().name != "no_input") args.push_back(night.Path());
    const CommandResult result = RunInProcess(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "quorvale-cli: " + GetParam().message + "\nTry 'quorvale-cli best --help'.\n");
    EXPECT_EQ(result.out, "");
    // The capture is still alone in its folder, so no "best" folder was made before the arguments
    // were refused.
    EXPECT_EQ(night.Names(), std::vector<std::string>{"a.ser"});
}

// The common start of the message; each case appends ", not '...'" with the value as it was typed.
const std::string kKeepError = "--keep must be a number of frames from 1, or a share from 0.001% to 100% such as 25%";
const std::string kCropError = "--crop must be WIDTHxHEIGHT in pixels, such as 640x480";

// The shares lie just past the limits: 0% is below the smallest step of 0.001%, 100.001% is one
// step above the whole, and 1.2345% has a fourth decimal, which is refused rather than rounded.
// "--keep=0%" also covers the form with an equals sign, and "-3" has to be read as the value of
// --keep, not as an option of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestUsage,
    ::testing::Values(UsageCase{"no_input", {}, "no file or folder given"},
                      UsageCase{"keep_none", {"--keep", "0"}, kKeepError + ", not '0'"},
                      UsageCase{"keep_nothing", {"--keep=0%"}, kKeepError + ", not '0%'"},
                      UsageCase{"keep_more_than_all", {"--keep", "100.001%"}, kKeepError + ", not '100.001%'"},
                      UsageCase{"keep_fine_share", {"--keep", "1.2345%"}, kKeepError + ", not '1.2345%'"},
                      UsageCase{"keep_words", {"--keep", "half"}, kKeepError + ", not 'half'"},
                      UsageCase{"keep_negative", {"--keep", "-3"}, kKeepError + ", not '-3'"},
                      UsageCase{"crop_one_side", {"--crop", "640"}, kCropError + ", not '640'"},
                      UsageCase{"crop_empty", {"--crop", "0x480"}, kCropError + ", not '0x480'"},
                      UsageCase{"crop_and_full", {"--crop", "64x64", "--full"}, "--crop and --full exclude each other"},
                      UsageCase{"order", {"--order", "best"}, "--order must be time or quality, not 'best'"}),
    [](const auto& info) { return info.param.name; });

// GoogleTest builds a new fixture for each test, so every test starts from a folder of its own
// holding just Jupiter.ser and can add or block files freely.
class BestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(night.Valid());
        capture = SmallNight();
        ASSERT_TRUE(capture.Builder().Write(night / "Jupiter.ser"));
    }
    TempFolder night;
    SeeingCapture capture;
};

TEST_F(BestCommand, WritesIntoBestBesideTheCaptureAndNeverOverAFile) {
    // Read before the first run, to show at the end that two runs left the capture untouched.
    const std::string source = ReadWholeFile(night / "Jupiter.ser");
    CommandResult run = RunCli({"best", night.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string first = night / "best/Jupiter.ser";
    const std::string written = ReadWholeFile(first);
    ASSERT_FALSE(written.empty());
    // 7 of 25 frames (a quarter, rounded up), the torn one rejected; the
    // window in the line is the one in the file's header; 800,378 bytes
    // before.
    const auto field = [&](std::size_t at) {
        // Reads a little-endian 32-bit number of the SER header: the width is at byte 26 and the
        // height at byte 30.
        return std::to_string(Int32LE(reinterpret_cast<const unsigned char*>(written.data()) + at));
    };
    // The 800 kB come from 178 bytes of header, 25 x 200 x 160 = 800,000 bytes of samples and 25 x
    // 8 = 200 bytes of timestamps.
    const std::string line = night / "Jupiter.ser" + ": 7 of 25 frames kept (rejected: 1 torn), " + field(26) + " x " +
                             field(30) + ", 800 kB -> ";
    EXPECT_EQ(run.out.substr(0, line.size()), line);
    EXPECT_NE(run.out.find(" kB, " + first + "\nSaved "), std::string::npos) << run.out;
    // The new file's size is not fixed here, as it follows from the window chosen. It is cut out
    // of the capture's own line, from the end of `line` to the next comma, and must come back in
    // the total, which covers this one capture.
    EXPECT_TRUE(run.out.ends_with(" kB: 800 kB -> " +
                                  run.out.substr(line.size(), run.out.find(',', line.size()) - line.size()) +
                                  " in 1 capture\n"))
        << run.out;

    // Again, naming the file: the next name of the series, the first file
    // and the capture as they were.
    run = RunCli({"best", night / "Jupiter.ser"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", " + night / "best/Jupiter[1].ser\n"), std::string::npos) << run.out;
    // The same capture and options give the same bytes, so the second file must equal the first.
    EXPECT_EQ(ReadWholeFile(night / "best/Jupiter[1].ser"), written);
    EXPECT_EQ(ReadWholeFile(first), written);
    EXPECT_EQ(ReadWholeFile(night / "Jupiter.ser"), source);
}

TEST_F(BestCommand, OutputFoldersAreCheckedBeforeAnyCaptureIsRead) {
    // An ordinary file takes the name of the default output folder. It must be reported and left
    // alone, not replaced.
    night.Write("best", "a file where the folder would go");
    CommandResult run = RunCli({"best", night / "Jupiter.ser"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvale-cli: " + night / "best" + ": not a folder\n");
    EXPECT_EQ(run.out, "");
    // Unlike the default "best" folder, a folder named with -o is not created: it must exist
    // already.
    run = RunCli({"best", "-o", night / "absent", night.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "quorvale-cli: " + night / "absent" + ": cannot use as output folder: No such file or directory\n");
    EXPECT_EQ(night.Names(), (std::vector<std::string>{"Jupiter.ser", "best"}));

    TempFolder elsewhere;
    // The file named "best" is still there, so this run succeeds only because -o takes the place
    // of the default folder.
    run = RunCli({"best", "--full", "-o", elsewhere.Path(), night.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"Jupiter.ser"});
}

TEST_F(BestCommand, FilesThatGiveNoFileAreNamedAndTheOthersGoOn) {
    night.Write("a-notes.ser", "text");
    SeeingCapture edge = SmallNight();
    // With its centre 4 pixels from the left side, the planet is cut by the edge in every frame.
    // The damaged frame still counts as torn, because that reason is tested before the edge: 1
    // torn and 24 edge make up the 25.
    for (SeeingFrame& f : edge.Frames) f.X = 4;
    ASSERT_TRUE(edge.Builder().Write(night / "b-edge.ser"));
    const CommandResult run = RunCli({"best", night.Path(), night / "absent.ser"});
    // One input that fails is enough for status 1, even though Jupiter.ser is written as usual.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvale-cli: " + night / "a-notes.ser" +
                           ": not a SER file (it does not start with \"LUCAM-RECORDER\")\n"
                           "quorvale-cli: " +
                           night / "b-edge.ser" + ": no frame passes the checks (1 torn, 24 edge)\n" +
                           "quorvale-cli: " + night / "absent.ser" + ": cannot open: No such file or directory\n");
    EXPECT_NE(run.out.find(night / "Jupiter.ser: 7 of 25 frames kept"), std::string::npos) << run.out;
    EXPECT_EQ(ListFolder(night / "best"), std::vector<std::string>{"Jupiter.ser"});
}

TEST_F(BestCommand, JsonHasEveryFrameOfEveryInput) {
    night.Write("notes.ser", "text");
    // The text file makes the run end with status 1, yet standard output must still be one
    // complete JSON list with an entry for each input.
    const CommandResult run = RunCli({"best", "--json", "--keep", "5", "--order", "quality", night.Path()});
    EXPECT_EQ(run.status, 1);
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    const auto& best = list[0];
    EXPECT_EQ(best["file"], night / "Jupiter.ser");
    EXPECT_EQ(best["ok"], true);
    EXPECT_EQ(best["error"], nullptr);
    EXPECT_EQ(best["output"], night / "best/Jupiter.ser");
    EXPECT_EQ(best["frames_present"], 25);
    EXPECT_EQ(best["frames_kept"], 5);
    EXPECT_EQ(best["bytes_in"], std::filesystem::file_size(night / "Jupiter.ser"));
    EXPECT_EQ(best["bytes_out"], std::filesystem::file_size(night / "best/Jupiter.ser"));
    // The keys are compared as sorted lists, so a key added, dropped or renamed fails the test,
    // whatever order they are printed in.
    const std::vector<std::string> keys = {"file",           "ok",          "error",    "output",    "width", "height",
                                           "frames_present", "frames_kept", "bytes_in", "bytes_out", "frames"};
    std::vector<std::string> seen;
    for (const auto& [key, value] : best.items()) seen.push_back(key);
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(seen, sorted);
    ASSERT_EQ(best["frames"].size(), 25u);
    // Starts above any real score, so the first frame passes; after that the score may stay equal
    // or fall, but not rise.
    double lastScore = 1e300;
    for (int order = 1; order <= 5; ++order) {
        // Places in the new file are counted from 1. A rejected frame has null here, which equals
        // no number, so the search passes over it.
        const auto kept = std::find_if(best["frames"].begin(), best["frames"].end(),
                                       [&](const auto& f) { return f["order"] == order; });
        ASSERT_NE(kept, best["frames"].end());
        EXPECT_EQ((*kept)["kept"], true);
        EXPECT_EQ((*kept)["reason"], nullptr);
        EXPECT_LE((*kept)["score"].get<double>(), lastScore);
        lastScore = (*kept)["score"];
        // All three are doubles, so half of width - 1 keeps its fraction: in a window 60 wide the
        // middle lies at 29.5.
        const double x = (*kept)["x"], cropX = (*kept)["crop_x"], width = best["width"];
        EXPECT_LE(std::abs(cropX + (width - 1) / 2 - x), 2.0);
    }
    // Each kept frame of the new file is the capture's samples at the window
    // printed, in the order printed (8-bit mono, 200 x 160).
    const std::string source = ReadWholeFile(night / "Jupiter.ser"),
                      written = ReadWholeFile(night / "best/Jupiter.ser");
    const int width = best["width"], height = best["height"];
    for (const auto& frame : best["frames"]) {
        // Must come before the conversions below: a rejected frame has null for its order and
        // crop, and nlohmann throws when null is read as a number.
        if (!frame["kept"]) continue;
        const int order = frame["order"], number = frame["frame"], x = frame["crop_x"], y = frame["crop_y"];
        // Both files have a 178-byte header and one byte a sample, and frames are numbered from 1.
        // For frame 3 cropped at x 10, y 20, row 0 starts in the capture at 178 + 2 x 32,000 + 20
        // x 200 + 10 = 68,188.
        for (int row = 0; row < height; ++row)
            ASSERT_EQ(
                written.substr(178 + std::size_t((order - 1) * width * height + row * width), std::size_t(width)),
                source.substr(178 + std::size_t((number - 1) * 200 * 160 + (y + row) * 200 + x), std::size_t(width)))
                << "frame " << number << ", row " << row;
    }
    const auto& torn = best["frames"][4];
    EXPECT_EQ(torn["frame"], 5);
    EXPECT_EQ(torn["reason"], "torn");
    EXPECT_EQ(torn["kept"], false);
    EXPECT_EQ(torn["order"], nullptr);
    EXPECT_EQ(torn["crop_x"], nullptr);
    const auto& notes = list[1];
    EXPECT_EQ(notes["ok"], false);
    // The same text as on the error stream, without the program's name in front.
    EXPECT_EQ(notes["error"], night / "notes.ser" + ": not a SER file (it does not start with \"LUCAM-RECORDER\")");
    // The frames are an empty list rather than null, so a reader can loop over them without a
    // check, while the count is null because nothing could be counted.
    EXPECT_EQ(notes["frames"], nlohmann::json::array());
    EXPECT_EQ(notes["frames_present"], nullptr);
}

// ThreadSanitizer hands a signal over only when the thread that got it next
// calls into the C library: under it the run keeps to one thread.
TEST(BestInterrupt, StopsOnceTheCaptureInHandIsWritten) {
    TempFolder night;
    constexpr int kCaptures = 12;
    const SeeingCapture capture = SmallNight();
    for (int i = 0; i < kCaptures; ++i) {
        char name[32];
        // Numbering from 10 to 21 keeps two digits throughout, so sorting by name gives the same
        // order as counting.
        std::snprintf(name, sizeof name, "c%d.ser", 10 + i);
        ASSERT_TRUE(capture.Builder().Write(night / name));
    }
    // The signal goes out at the program's first line of output, so at least one capture is
    // finished and others should remain.
    const CommandResult run = RunCli({"best", night.Path()}, [](pid_t pid) { ::kill(pid, SIGINT); });
    // 130 is the shell's convention for a run ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(run.status, 130) << run.err;
    const std::vector<std::string> written = ListFolder(night / "best");
    EXPECT_GE(written.size(), 1u);
    EXPECT_LT(written.size(), std::size_t(kCaptures));
    // Every file written is whole: what the first run wrote, byte for byte.
    const std::string whole = ReadWholeFile(night / "best/c10.ser");
    // All the captures are identical, so all their new files must be too; one cut short by the
    // signal would differ from c10.ser.
    for (const std::string& name : written) EXPECT_EQ(ReadWholeFile(night / ("best/" + name)), whole) << name;
    // A line for each, and the bytes saved.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), std::ptrdiff_t(written.size()) + 1);
}

// ---- The new files as ffmpeg reads them ---------------------------------------

bool HasFfmpeg() {
    // Only ffprobe is tried, and it answers for ffmpeg as well, which the test below also runs.
    return RunProcess("ffprobe", {"-version"}).status == 0;
}

struct FfmpegCase {
    std::string name;
    int depth;
    std::int32_t colorId;
    bool bigEndian;
    std::string pixelFormat;  // as ffmpeg names it
};

class BestForFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

// ffmpeg's SER reader takes a byte-order field of 0 for big-endian words, as
// the format's document words it, where capture programs (and we) write 0
// for little-endian ones: for 16-bit files it names the other byte order.
// Its samples are therefore compared as stored, byte for byte, which is
// what a file copied from a capture must hold either way.
TEST_P(BestForFfmpeg, ReadsTheFramesTheSizeAndTheSamples) {
    if (!HasFfmpeg()) {
        // Where this variable is set, a missing ffmpeg fails the test instead of skipping it, so
        // the check cannot drop out unnoticed.
        if (std::getenv("QUORVALE_FFMPEG_REQUIRED")) FAIL() << "ffmpeg is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "ffmpeg is missing";
    }
    const FfmpegCase& c = GetParam();
    TempFolder night;
    ASSERT_TRUE(SmallNight(c.depth, c.colorId, c.bigEndian).Builder().Write(night / "capture.ser"));
    ASSERT_EQ(RunCli({"best", "--keep", "6", night.Path()}).status, 0);
    const std::string file = night / "best/capture.ser";
    const std::string written = ReadWholeFile(file);
    const auto field = [&](std::size_t at) {
        return Int32LE(reinterpret_cast<const unsigned char*>(written.data()) + at);
    };
    const int width = field(26), height = field(30);
    // Byte 38 of the header holds the number of frames. It has to be right before the sizes below,
    // which are multiplied by 6, mean anything.
    ASSERT_EQ(field(38), 6);

    // nw=1 leaves out the section wrappers, so the output is bare key=value lines that can be
    // compared as a whole.
    const CommandResult probe = RunProcess(
        "ffprobe",
        {"-v", "error", "-show_entries", "stream=width,height,pix_fmt,nb_frames", "-of", "default=nw=1", file});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, "width=" + std::to_string(width) + "\nheight=" + std::to_string(height) +
                             "\npix_fmt=" + c.pixelFormat + "\nnb_frames=6\n");
    // Decoded and written out again in the same format: the samples as
    // ffmpeg has them, every frame and nothing of the trailer.
    const CommandResult frames =
        RunProcess("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-c:v", "rawvideo", "-"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    // Samples deeper than 8 bits take two bytes, 12-bit ones included, and colour ids from 100
    // have three samples a pixel: 6 bytes a pixel for 16-bit BGR, 1 for 8-bit Bayer.
    const std::size_t frameBytes =
        std::size_t(width) * std::size_t(height) * (c.depth > 8 ? 2 : 1) * (c.colorId >= 100 ? 3 : 1);
    EXPECT_EQ(frames.out.size(), 6 * frameBytes);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the raw samples of both sides.
    EXPECT_TRUE(frames.out == written.substr(178, 6 * frameBytes));
}

// In the layouts of more than 8 bits the expected name has the byte order opposite to `bigEndian`,
// for the reason given above the test; the 8-bit names carry no byte order.
INSTANTIATE_TEST_SUITE_P(Layouts, BestForFfmpeg,
                         ::testing::Values(FfmpegCase{"mono_8bit", 8, 0, false, "gray"},
                                           FfmpegCase{"mono_16bit_little_endian", 16, 0, false, "gray16be"},
                                           FfmpegCase{"mono_12bit_big_endian", 12, 0, true, "gray16le"},
                                           FfmpegCase{"bayer_rggb_8bit", 8, 8, false, "bayer_rggb8"},
                                           FfmpegCase{"bayer_gbrg_16bit", 16, 10, false, "bayer_gbrg16be"},
                                           FfmpegCase{"rgb_8bit", 8, 100, false, "rgb24"},
                                           FfmpegCase{"bgr_16bit_big_endian", 16, 101, true, "bgr48le"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvale::testing
