// quorvale-cli info and previews --colour, run in process.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/CommandLineRunner.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "cli/Commands.h"
#include "platform/ImageDecoder.h"

namespace quorvale::cli {
namespace {

using quorvale::testing::SampleBytes;
using quorvale::testing::SerBytes;
using quorvale::testing::SerHeaderFields;
using quorvale::testing::TempFolder;
using quorvale::testing::TrailerBytes;
using quorvale::testing::WriteWholeFile;

constexpr std::int64_t kTenth = 1'000'000;  // 0.1 s in 100-ns counts
// 2024-03-09T21:05:36.123 in 100-ns counts since 0001-01-01.
constexpr std::int64_t kMarch9 = 638456151361230000;

using Result = quorvale::testing::CommandResult;
using quorvale::testing::ReadWholeFile;

Result RunCli(const std::vector<std::string>& args) {
    return quorvale::testing::RunInProcess(args);
}

// The single file of `folder` whose name starts with "SER-Time=".
std::string OnlyPreview(const TempFolder& folder) {
    // Gives "" when there is no such file. With several it would give whichever the directory
    // listing yields last, in no fixed order, so callers use it on folders with one capture.
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
        if (e.path().filename().string().rfind("SER-Time=", 0) == 0) found = e.path().string();
    return found;
}

class InfoCommandTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so no test writes files into a
    // folder that could not be made. Each test has its own fixture object and so its own folder.
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(InfoCommandTest, JsonListsEveryCaptureOfAFolderAndGoesOnPastOneThatIsNot) {
    // Ten frames at 10 a second with two gaps: frames 4 and 8 were dropped.
    std::vector<std::int64_t> stamps{kMarch9};
    // The steps at i = 4 and i = 7 are two tenths, the other seven are one, so the frames lie at
    // 0, 1, 2, 3, 5, 6, 7, 9, 10 and 11 tenths. That makes 9 intervals over 1.1 s, hence the
    // duration and the rate of 9 / 1.1 expected below.
    for (int i = 1; i < 10; ++i) stamps.push_back(stamps.back() + (i == 4 || i == 7 ? 2 : 1) * kTenth);
    // The fields are width, height, bits, colour, byte order and frame count. The colour number 8
    // is reported as bayer-rggb, 10 as bayer-gbrg, 100 as rgb and 0 as mono; byte order 0 is
    // reported as little-endian and 1 as big-endian. Here a frame takes 4 * 2 * 2 = 16 bytes.
    SerHeaderFields dropped{4, 2, 16, 8, 0, 10};
    dropped.instrument = "ASI224MC";
    dropped.startUtc = kMarch9;
    WriteWholeFile(folder.Path("a-dropped.ser"), SerBytes(dropped, std::string(10 * 16, '\0')) + TrailerBytes(stamps));
    // At 8 bytes a frame this holds three whole frames and 5 bytes of a fourth, though the header
    // declares ten. The broken frame does not count as present.
    WriteWholeFile(folder.Path("b-cut.ser"), SerBytes({4, 2, 8, 0, 0, 10}, std::string(3 * 8 + 5, '\0')));
    // The length, 6, is needed because the third byte is a NUL, at which a plain literal would
    // end; the size checked below depends on it.
    WriteWholeFile(folder.Path("c-java.ser"), std::string("\xAC\xED\x00\x05sr", 6));
    // Colour takes three bytes a pixel, so a frame is 4 * 2 * 3 = 24 bytes. No trailer follows, so
    // this capture is whole but has no times.
    WriteWholeFile(folder.Path("d-plain.ser"), SerBytes({4, 2, 8, 100, 0, 2}, std::string(2 * 24, '\0')));
    WriteWholeFile(folder.Path("notes.txt"), "not listed");

    const Result r = RunCli({"info", "--json", folder.Path()});
    // One file that cannot be read makes the status 1, but the captures after it are still listed.
    // Its error goes to the error stream, which leaves the output parseable as JSON.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvale-cli: " + folder.Path("c-java.ser") +
                         ": not a SER file (it does not start with \"LUCAM-RECORDER\")\n");
    const nlohmann::json list = nlohmann::json::parse(r.out);
    // Fatal, because the checks below index the list up to 3.
    ASSERT_EQ(list.size(), 4u);
    std::vector<std::string> files;
    for (const auto& capture : list) files.push_back(capture["file"]);
    // Files come in the order of their names, which the prefixes a to d fix whatever order the
    // directory gives.
    EXPECT_EQ(files, (std::vector<std::string>{folder.Path("a-dropped.ser"), folder.Path("b-cut.ser"),
                                               folder.Path("c-java.ser"), folder.Path("d-plain.ser")}));

    const nlohmann::json& a = list[0];
    EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(a["colour"], "bayer-rggb");
    EXPECT_EQ(a["depth"], 16);
    EXPECT_EQ(a["big_endian"], false);
    EXPECT_EQ(a["instrument"], "ASI224MC");
    EXPECT_EQ(a["observer"], "");
    // A start time that is not set is null, while an observer that is not set stays an empty
    // string.
    EXPECT_TRUE(a["start_local"].is_null());
    EXPECT_EQ(a["start_utc"], "2024-03-09T21:05:36.123Z");
    EXPECT_EQ(a["timestamps"], true);
    EXPECT_DOUBLE_EQ(a["duration_s"].get<double>(), 1.1);
    EXPECT_DOUBLE_EQ(a["fps"].get<double>(), 9 / 1.1);
    EXPECT_EQ(a["dropped_gaps"], 2);
    EXPECT_DOUBLE_EQ(a["longest_gap_s"].get<double>(), 0.2);
    EXPECT_EQ(a["backwards"], 0);

    const nlohmann::json& b = list[1];
    EXPECT_EQ(b["frames_declared"], 10);
    EXPECT_EQ(b["frames_present"], 3);
    EXPECT_EQ(b["cut_short"], true);
    EXPECT_EQ(b["timestamps"], false);
    // Without timestamps the rate is null, not 0, so a reader can tell "not known" from a measured
    // value.
    EXPECT_TRUE(b["fps"].is_null());

    const nlohmann::json& c = list[2];
    EXPECT_EQ(c["ok"], false);
    EXPECT_EQ(c["size"], 6);
    EXPECT_NE(c["error"].get<std::string>().find("not a SER file"), std::string::npos);
    // A failed file keeps the keys of a good one, with null for what could not be read, so readers
    // need not test whether a key exists.
    EXPECT_TRUE(c["width"].is_null());

    const nlohmann::json& d = list[3];
    EXPECT_EQ(d["colour"], "rgb");
    EXPECT_EQ(d["frames_present"], 2);
    EXPECT_EQ(d["cut_short"], false);
    EXPECT_EQ(d["timestamps"], false);
    // Null again, as 0 would say that the times had been checked and no gap found.
    EXPECT_TRUE(d["dropped_gaps"].is_null());
}

// Names and header texts as `ls -b` shows them, in a pipe as on a terminal,
// so that each capture keeps its lines.
TEST_F(InfoCommandTest, TextForPeopleWithNamesMadeSafe) {
    // A name with a terminal escape and a byte that is not UTF-8.
    const std::string name = "moon\x1B[2J\xFF.ser";
    SerHeaderFields f{640, 480, 12, 0, 1, 1};
    f.observer = "Jo\xE9l";
    f.startLocal = kMarch9;
    // 12-bit samples are stored in two bytes each: 640 * 480 * 2 = 614400, and with the 178 bytes
    // of the header the file has the 614578 bytes shown below.
    WriteWholeFile(folder.Path(name), SerBytes(f, std::string(640 * 480 * 2, '\0')));
    const Result r = RunCli({"info", folder.Path(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, folder.Path("moon\\033[2J\\377.ser") +
                         "\n"
                         "  size        614578 bytes\n"
                         "  picture     mono, 640 x 480, 12 bits, big-endian\n"
                         "  frames      1 declared, 1 present\n"
                         "  observer    Jo\\351l\n"
                         "  instrument  -\n"
                         "  telescope   -\n"
                         "  start       2024-03-09T21:05:36.123 local, -\n"
                         "  timestamps  none\n");
}

// A capture's text, every column, for the facts that change what it says.
struct TextCase {
    // The name ends the test's name, so it has to be unique, with no spaces or hyphens. The path
    // is left out of the text because the temporary folder is known only when the test runs.
    std::string name;
    std::string file;
    std::string text;  // after the line of the capture's path
};

// Takes offsets from kMarch9 in tenths of a second. They may be negative or fall, which is how a
// clock that was set back is made.
std::vector<std::int64_t> Stamps(const std::vector<std::int64_t>& tenths) {
    std::vector<std::int64_t> stamps;
    for (const std::int64_t t : tenths) stamps.push_back(kMarch9 + t * kTenth);
    return stamps;
}

std::vector<TextCase> TextCases() {
    SerHeaderFields gbrg{4, 2, 12, 10, 0, 5};
    gbrg.observer = "A. Observer";
    gbrg.instrument = "ZWO ASI224MC";
    gbrg.telescope = "C11";
    // One hour, 3600 s of 10,000,000 counts each, so the local time reads 22:05 against 21:05 in
    // UTC.
    gbrg.startLocal = kMarch9 + 36'000'000'000;
    gbrg.startUtc = kMarch9;
    // Control bytes, DEL, a byte that is not UTF-8, U+FFFD (which stays),
    // a backslash (doubled), a C1 control.
    SerHeaderFields hostile{1, 1, 8, 0, 0, 1};
    // The E9 would open a three-byte sequence, but the EF after it cannot continue one, so E9 is
    // escaped alone and EF BF BD is still read as a whole character.
    hostile.observer = "Jo\x01\x7F\xE9\xEF\xBF\xBD\\";
    hostile.instrument = "\t<b>";
    hostile.telescope = "C9.25\xC2\x85";
    // The sizes are the 178-byte header, the frames and 8 bytes for each timestamp: for one_gap
    // 178 + 5 * 16 + 5 * 8 = 298. Byte order is shown only above 8 bits, where a sample has two
    // bytes. The header_texts_escaped case has to stay last, because
    // JsonCarriesHeaderTextsAsEscapesThatReadBack takes its file with back().
    return {
        // Intervals 0.1 0.1 0.2 0.1: one gap; 4 / 0.5 = 8 frames a second.
        {"one_gap", SerBytes(gbrg, std::string(5 * 16, '\0')) + TrailerBytes(Stamps({0, 1, 2, 4, 5})),
         "  size        298 bytes\n"
         "  picture     bayer-gbrg, 4 x 2, 12 bits, little-endian\n"
         "  frames      5 declared, 5 present\n"
         "  observer    A. Observer\n"
         "  instrument  ZWO ASI224MC\n"
         "  telescope   C11\n"
         "  start       2024-03-09T22:05:36.123 local, 2024-03-09T21:05:36.123Z\n"
         "  timestamps  0.500 s, 8.00 frames/s, 1 dropped-frame gap (longest 0.200 s), 0 backwards\n"},
        {"steady_one_bit", SerBytes({2, 2, 1, 0, 0, 3}, std::string(3 * 4, '\0')) + TrailerBytes(Stamps({0, 1, 2})),
         "  size        214 bytes\n"
         "  picture     mono, 2 x 2, 1 bit\n"
         "  frames      3 declared, 3 present\n"
         "  observer    -\n"
         "  instrument  -\n"
         "  telescope   -\n"
         "  start       -, -\n"
         "  timestamps  0.200 s, 10.00 frames/s, 0 dropped-frame gaps, 0 backwards\n"},
        // Back by a second, then on by 0.1: no frame rate, no gap (the
        // median, -0.45 s, is not above 0).
        {"clock_set_back",
         SerBytes({1, 1, 8, 100, 0, 3}, std::string(3 * 3, '\0')) + TrailerBytes(Stamps({0, -10, -9})),
         "  size        211 bytes\n"
         "  picture     rgb, 1 x 1, 8 bits\n"
         "  frames      3 declared, 3 present\n"
         "  observer    -\n"
         "  instrument  -\n"
         "  telescope   -\n"
         "  start       -, -\n"
         "  timestamps  -0.900 s, - frames/s, 0 dropped-frame gaps, 1 backwards\n"},
        // Two whole frames of 4 bytes and one byte of the third.
        {"cut_short_big_endian", SerBytes({2, 1, 16, 0, 1, 4}, std::string(2 * 4 + 1, '\0')),
         "  size        187 bytes\n"
         "  picture     mono, 2 x 1, 16 bits, big-endian\n"
         "  frames      4 declared, 2 present (cut short)\n"
         "  observer    -\n"
         "  instrument  -\n"
         "  telescope   -\n"
         "  start       -, -\n"
         "  timestamps  none\n"},
        {"header_texts_escaped", SerBytes(hostile, std::string(1, '\0')),
         "  size        179 bytes\n"
         "  picture     mono, 1 x 1, 8 bits\n"
         "  frames      1 declared, 1 present\n"
         "  observer    Jo\\001\\177\\351\xEF\xBF\xBD\\\\\n"
         "  instrument  \\t<b>\n"
         "  telescope   C9.25\\302\\205\n"
         "  start       -, -\n"
         "  timestamps  none\n"},
    };
}

class InfoText : public ::testing::TestWithParam<TextCase> {};

TEST_P(InfoText, ShowsEveryColumn) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.Path("c.ser");
    WriteWholeFile(path, GetParam().file);
    const Result r = RunCli({"info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so an added, missing or reordered line fails every case, and a
    // new column has to be entered in each text above.
    EXPECT_EQ(r.out, path + "\n" + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Captures, InfoText, ::testing::ValuesIn(TextCases()),
                         [](const auto& info) { return info.param.name; });

// The same header texts in JSON: controls as \u escapes (DEL too, which
// JSON itself would leave as it is), the byte that is not UTF-8 as U+FFFD;
// read back, each is the character it was.
TEST_F(InfoCommandTest, JsonCarriesHeaderTextsAsEscapesThatReadBack) {
    WriteWholeFile(folder.Path("c.ser"), TextCases().back().file);
    const Result r = RunCli({"info", "--json", folder.Path("c.ser")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Searches the raw output, since parsing would hide how a character was written. Of the two
    // U+FFFD the first replaces the byte E9 and the second was in the header already. The raw
    // string literals keep the backslashes as they are, so the doubled one at the end is JSON's
    // own escape for a single backslash.
    EXPECT_NE(r.out.find(R"("observer": "Jo\u0001\u007f)"
                         "\xEF\xBF\xBD\xEF\xBF\xBD"
                         R"(\\")"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x7F'), std::string::npos);
    const nlohmann::json list = nlohmann::json::parse(r.out);
    EXPECT_EQ(list[0]["observer"], "Jo\x01\x7F\xEF\xBF\xBD\xEF\xBF\xBD\\");
    EXPECT_EQ(list[0]["instrument"], "\t<b>");
    EXPECT_EQ(list[0]["telescope"], "C9.25\xC2\x85");
}

TEST_F(InfoCommandTest, AMissingFileIsNamedAndTheOthersStillListed) {
    WriteWholeFile(folder.Path("ok.ser"), SerBytes({2, 2, 8}, std::string(4, '\0')));
    const Result r = RunCli({"info", folder.Path("missing.ser"), folder.Path("ok.ser")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(folder.Path("missing.ser")), std::string::npos) << r.err;
    // The output starts with the good file's path, so the missing one left nothing there; it
    // appears in the errors only.
    EXPECT_EQ(r.out.rfind(folder.Path("ok.ser") + "\n", 0), 0u) << r.out;
    EXPECT_EQ(RunCli({"info"}).status, 2);
    // The same folder now gives 0: the missing name was an operand of its own and is not found
    // when the folder is listed.
    EXPECT_EQ(RunCli({"info", "--json", folder.Path()}).status, 0);
}

TEST_F(InfoCommandTest, ColourPreviewOfEightBitMonoIsThePlainPreview) {
    TempFolder plain, colour;
    std::string frame;
    // A ramp in steps of 7 that wraps at 256 and takes on each byte value, so a difference in how
    // the two runs treat brightness has a chance to show, as it would not in a flat picture.
    for (int i = 0; i < 48 * 32; ++i) frame += char((i * 7) & 0xFF);
    // Both folders get the same file under the same name, so that --colour is the only difference
    // between the runs.
    for (const TempFolder* dir : {&plain, &colour}) WriteWholeFile(dir->Path("m.ser"), SerBytes({48, 32, 8}, frame));
    ASSERT_EQ(RunCli({"previews", "--denoise", plain.Path()}).status, 0);
    ASSERT_EQ(RunCli({"previews", "--denoise", "--colour", colour.Path()}).status, 0);
    // Checked first because OnlyPreview gives "" when nothing was written, and the comparison of
    // the two files would then mean nothing.
    ASSERT_FALSE(OnlyPreview(plain).empty());
    EXPECT_EQ(ReadWholeFile(OnlyPreview(colour)), ReadWholeFile(OnlyPreview(plain)));
    // Only the lengths of the memos are compared, so a difference in their text that keeps the
    // length is let through.
    EXPECT_EQ(ReadWholeFile(colour.Path("Memo.txt")).size(), ReadWholeFile(plain.Path("Memo.txt")).size());
}

TEST_F(InfoCommandTest, StretchShowsTwelveBitDataStoredAsSixteen) {
    // A bright square of 4095 in the low 12 bits of 16-bit words.
    std::vector<int> samples;
    // The square covers 8 to 23 in both directions, 16 by 16 pixels in the middle of the picture,
    // on a background of 100.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) samples.push_back(x >= 8 && x < 24 && y >= 8 && y < 24 ? 4095 : 100);
    // The header says 16 bits, so full scale is 65535. Without the stretch 4095 would come out at
    // about 16 of 255, nearly black.
    WriteWholeFile(folder.Path("lsb.ser"), SerBytes({32, 32, 16, 0}, SampleBytes(samples, 16)));
    ASSERT_EQ(RunCli({"previews", "--colour", "--stretch", folder.Path()}).status, 0);
    const TBitmap32 preview = LoadImageFromFile(OnlyPreview(folder));
    // Measured against 4095 instead, the square is close to 255 and the background near 100 / 4095
    // * 255, about 6. The limits 250 and 12 leave room for rounding, and both points lie well away
    // from the square's edge.
    EXPECT_GE(GreenComponent(preview.PixelS(16, 16)), 250);
    EXPECT_LE(GreenComponent(preview.PixelS(2, 2)), 12);

    // Without --colour the option is refused as a wrong command line, with status 2, rather than
    // ignored.
    const Result alone = RunCli({"previews", "--stretch", folder.Path()});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--stretch works with --colour only"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace quorvale::cli
