/*
 * Runs the thumbnail command inside the test process on small SER captures built in memory, then
 * checks the exit status, both output streams and what is left on disk. A table of captures covers
 * the picture itself: each is written to a temporary folder, converted, decoded again and tested
 * for size and pixels. The remaining tests cover refusals and the output file: bad input, bad
 * arguments, outputs that are not regular files, and an output that is the input. They compare the
 * folder's listing or the file's state with what was there before, so a leftover temporary file
 * also fails them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "cli/Commands.h"
#include "platform/ImageDecoder.h"
#include "support/CommandLineRunner.h"

namespace quorvale::cli {
namespace {

namespace fs = std::filesystem;
using quorvale::testing::CommandResult;
using quorvale::testing::ReadWholeFile;
using quorvale::testing::RunInProcess;
using quorvale::testing::SerBytes;
using quorvale::testing::SerHeaderFields;
using quorvale::testing::TempFolder;
using quorvale::testing::WriteWholeFile;

// These go into the colour field of the SER header. The four Bayer values name the 2 x 2 cell row
// by row, so kGrbg has red at x 1, y 0, which is the position its case passes to RedCells.
constexpr std::int32_t kMono = 0, kRggb = 8, kGrbg = 9, kGbrg = 10, kBggr = 11, kRgb = 100, kBgr = 101;

// A frame of w x h pixels, `channels` samples each, from a function of
// (x, y, channel); 16-bit samples little-endian.
std::string Frame(int w, int h, int channels, int bytes, const std::function<int(int, int, int)>& sample) {
    // Samples are laid out row by row with the channels of a pixel side by side, so for kRgb
    // channel 0 is red and for kBgr it is blue.
    std::string frame;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = sample(x, y, c);
                // The low byte goes first: 4000 is 0x0FA0 and is stored as A0 0F. With one byte
                // per sample the high part is dropped, so values must stay within 255.
                frame += char(v & 0xFF);
                if (bytes == 2) frame += char(v >> 8);
            }
    return frame;
}

// The middle half in each direction, with the upper bounds excluded: for 32 x 32 it is 8 to 23
// both ways, for 64 x 48 it is x 16 to 47 and y 12 to 35.
bool InMiddle(int x, int y, int w, int h) {
    return x >= w / 4 && x < 3 * w / 4 && y >= h / 4 && y < 3 * h / 4;
}

// A 32 x 32 Bayer frame whose red sample of every cell is 200 and all else 0;
// `redAt` is the red sample's place in the cell.
std::string RedCells(int redX, int redY) {
    // If the command took the cell in the wrong order, the 200 would land in green or blue and the
    // thumbnail would not be red.
    return Frame(32, 32, 1, 1, [=](int x, int y, int) { return x % 2 == redX && y % 2 == redY ? 200 : 0; });
}

// The file's bytes are held in the case and written out by the test. The check reads fixed
// coordinates, so it relies on width and height having been confirmed first.
struct ThumbnailCase {
    const char* name;
    std::string file;
    std::vector<std::string> options;
    int width, height;
    // Checks the decoded thumbnail (0xAARRGGBB pixels; gray ones have
    // red = green = blue).
    std::function<void(const TBitmap32&)> check;
};

// GoogleTest finds this by argument type when it prints a parameter. Without it the struct would
// be shown as a dump of its raw bytes.
void PrintTo(const ThumbnailCase& c, std::ostream* os) {
    *os << c.name;
}

void ExpectPixel(const TBitmap32& t, int x, int y, TColor32 rgb) {
    // The mask drops the alpha byte, so the expected colours are plain RRGGBB.
    EXPECT_EQ(t.PixelS(x, y) & 0xFFFFFFu, rgb) << "pixel (" << x << ", " << y << ")";
}

// Stops at the first wrong pixel and lets ExpectPixel report it, so a wholly wrong picture gives
// one failure instead of one for each pixel.
void ExpectEveryPixel(const TBitmap32& t, TColor32 rgb) {
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x)
            if ((t.PixelS(x, y) & 0xFFFFFFu) != rgb) return ExpectPixel(t, x, y, rgb);
}

constexpr TColor32 kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000;

std::vector<ThumbnailCase> ThumbnailCases() {
    // At half size the square of 8 to 23 becomes 4 to 11, so (8, 8) lies inside it and both
    // corners outside. The source red is 200, yet full 255 is expected because the brightest
    // sample is stretched to white level.
    const auto redSquare = [](const TBitmap32& t) {
        ExpectPixel(t, 8, 8, kRed);
        ExpectPixel(t, 0, 0, kBlack);
        ExpectPixel(t, 15, 15, kBlack);
    };
    // Each 2 x 2 Bayer cell becomes one thumbnail pixel, so 32 x 32 gives 16 x 16 and a pattern
    // with red in every cell gives red everywhere.
    const auto allRed = [](const TBitmap32& t) { ExpectEveryPixel(t, kRed); };
    // Two rules run through the table. The brightest sample becomes 255, so a frame filled with 9
    // comes out white. The picture is only ever shrunk, keeping its shape: 4000 x 1000 at 256
    // gives 1000 * 256 / 4000 = 64 rows, while 100 x 50 stays as it is.
    return {
        {"mono-8bit",
         SerBytes({8, 4, 8, kMono}, Frame(8, 4, 1, 1, [](int x, int, int) { return 30 * x; })),
         {},
         8,
         4,
         [](const TBitmap32& t) {
             ExpectPixel(t, 0, 2, kBlack);
             ExpectPixel(t, 7, 2, kWhite);    // 210 is the brightest
             // The quotient is 72.86, rounded to 73, which is 0x49; cutting off the fraction would
             // give 0x48.
             ExpectPixel(t, 2, 1, 0x494949);  // 60 * 255 / 210
         }},
        // A 12-bit camera: a disc of 4000 on a sky of 200. Read by the
        // previews' high-byte rule, the disc would be 15 of 255.
        {"16bit-12-significant",
         SerBytes({64, 48, 16, kMono},
                  Frame(64, 48, 1, 2, [](int x, int y, int) { return InMiddle(x, y, 64, 48) ? 4000 : 200; })),
         {"-s", "32"},
         32,
         24,
         [](const TBitmap32& t) {
             // Thumbnail pixel (16, 12) covers source x 32 to 33 and y 24 to 25, well inside the
             // bright area.
             ExpectPixel(t, 16, 12, kWhite);
             // This is 12.75, rounded to 13, or 0x0D. Scaling by the full 16-bit range would leave
             // the sky at about 1.
             ExpectPixel(t, 0, 0, 0x0D0D0D);  // 200 * 255 / 4000
         }},
        {"rgb-red-square",
         SerBytes({32, 32, 8, kRgb},
                  Frame(32, 32, 3, 1, [](int x, int y, int c) { return c == 0 && InMiddle(x, y, 32, 32) ? 200 : 0; })),
         {"--size=16"},
         16,
         16,
         redSquare},
        {"bgr-red-square",
         SerBytes({32, 32, 8, kBgr},
                  Frame(32, 32, 3, 1, [](int x, int y, int c) { return c == 2 && InMiddle(x, y, 32, 32) ? 200 : 0; })),
         {"-s16"},
         16,
         16,
         redSquare},
        {"bayer-rggb-red", SerBytes({32, 32, 8, kRggb}, RedCells(0, 0)), {}, 16, 16, allRed},
        {"bayer-grbg-red", SerBytes({32, 32, 8, kGrbg}, RedCells(1, 0)), {}, 16, 16, allRed},
        {"bayer-gbrg-red", SerBytes({32, 32, 8, kGbrg}, RedCells(0, 1)), {}, 16, 16, allRed},
        {"bayer-bggr-red", SerBytes({32, 32, 8, kBggr}, RedCells(1, 1)), {}, 16, 16, allRed},
        // Only the first 8 of 16 rows are in the file.
        {"truncated",
         SerBytes({16, 16, 8, kMono}, std::string(16 * 8, char(100))),
         {},
         16,
         16,
         [](const TBitmap32& t) {
             // The 128 bytes given fill rows 0 to 7, so row 7 is the last with data and row 8 the
             // first without. The missing rows must be black, and the image must still have all 16
             // rows.
             ExpectPixel(t, 5, 7, kWhite);
             ExpectPixel(t, 5, 8, kBlack);
             ExpectPixel(t, 15, 15, kBlack);
         }},
        // The header alone: the frame is black, the size still right.
        {"4000x1000-at-256",
         SerBytes({4000, 1000, 16, kMono}),
         {"-s", "256"},
         256,
         64,
         [](const TBitmap32& t) { ExpectEveryPixel(t, kBlack); }},
        {"smaller-than-size-kept",
         SerBytes({100, 50, 8, kMono}, std::string(5000, char(9))),
         {},
         100,
         50,
         [](const TBitmap32& t) { ExpectEveryPixel(t, kWhite); }},
    };
}

class ThumbnailCommand : public ::testing::TestWithParam<ThumbnailCase> {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_P(ThumbnailCommand, WritesThePng) {
    const ThumbnailCase& c = GetParam();
    const std::string input = folder.Path("capture.ser"), output = folder.Path("capture.png");
    WriteWholeFile(input, c.file);
    std::vector<std::string> args{"thumbnail"};
    // Options go before the two operands here; the table covers the spellings "-s 32", "-s16" and
    // "--size=16".
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {input, output});

    const CommandResult r = RunInProcess(args);
    // Fatal on failure, since without a written PNG there is nothing to decode below.
    ASSERT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const TBitmap32 thumbnail = LoadImageFromFile(output);
    // Both sizes must hold before the check runs, as it reads pixels at positions chosen for that
    // size.
    ASSERT_EQ(thumbnail.Width(), c.width);
    ASSERT_EQ(thumbnail.Height(), c.height);
    c.check(thumbnail);
}

INSTANTIATE_TEST_SUITE_P(Captures, ThumbnailCommand, ::testing::ValuesIn(ThumbnailCases()), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest does not accept hyphens in test names, so "mono-8bit" runs as mono_8bit. Names in
    // the table must still differ after this change.
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

class ThumbnailCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(ThumbnailCommandTest, BadInputExitsOneAndWritesNothing) {
    // The first case gives its length, 12, explicitly because the bytes contain zeros: built from
    // the literal alone, the string would end after two bytes.
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no such file
        std::string message;               // after "quorvale-cli: "; <path> stands for the input's
    } cases[] = {
        {"serialised-java.ser", std::string("\xAC\xED\x00\x05sr\x00\x04Test", 12),
         "<path>: not a SER file (it does not start with \"LUCAM-RECORDER\")\n"},
        {"bad-header.ser", SerBytes({0, 480, 8}, std::string(100, '\x40')),
         "<path>: invalid SER header: width 0, height 480, pixel depth 8 (width and height must be at least 1, the "
         "depth 1 to 16)\n"},
        {"missing.ser", std::nullopt, "<path>: cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = folder.Path(c.name);
        if (c.bytes) WriteWholeFile(input, *c.bytes);
        // Taken after the input is written, so the later comparison shows both an out.png and a
        // temporary file left behind.
        const auto before = folder.Names();

        const CommandResult r = RunInProcess({"thumbnail", input, folder.Path("out.png")});
        EXPECT_EQ(r.status, kExitFailure);
        EXPECT_EQ(r.out, "");
        std::string message = c.message;
        // The 6 is the length of "<path>". The input's path is known only once the folder exists,
        // so it is filled in here.
        message.replace(message.find("<path>"), 6, input);
        EXPECT_EQ(r.err, "quorvale-cli: " + message);
        EXPECT_EQ(folder.Names(), before);
    }
}

TEST_F(ThumbnailCommandTest, AFailedRunKeepsAnEarlierThumbnail) {
    const std::string input = folder.Path("capture.ser"), output = folder.Path("capture.png");
    WriteWholeFile(input, SerBytes({4, 4, 8}, std::string(16, '\x20')));
    ASSERT_EQ(RunInProcess({"thumbnail", input, output}).status, kExitSuccess);
    const std::string earlier = ReadWholeFile(output);

    // The capture is overwritten with one whose depth, 99, lies outside 1 to 16. The second run
    // therefore fails on its input while a good thumbnail already stands at the output path.
    WriteWholeFile(input, SerBytes({4, 4, 99}));
    EXPECT_EQ(RunInProcess({"thumbnail", input, output}).status, kExitFailure);
    EXPECT_EQ(ReadWholeFile(output), earlier);
    // The exact listing also rules out a temporary file left by the failed run.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"capture.png", "capture.ser"}));
}

// Xfce's thumbnail service creates the output, keeps it open and reads the
// PNG back through its own descriptor.
TEST_F(ThumbnailCommandTest, FillsAnOutputItsCallerCreatedAndHolds) {
    const std::string input = folder.Path("capture.ser"), output = folder.Path("tumbler-1234.png");
    WriteWholeFile(input, SerBytes({4, 4, 8}, std::string(16, '\x20')));
    // O_EXCL makes sure that this call creates the file, so the descriptor refers to the very file
    // the command finds at that path.
    const int held = ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(RunInProcess({"thumbnail", input, output}).status, kExitSuccess);
    char signature[8] = {};
    // Were the PNG written elsewhere and renamed over the path, this descriptor would still refer
    // to the old, empty file and pread would return 0. Eight bytes show that the existing file
    // itself was filled.
    EXPECT_EQ(::pread(held, signature, sizeof signature, 0), 8);
    ::close(held);
    // These are the eight bytes with which every PNG file begins.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1A\n", 8));
}

// An output that cannot be made, or that is no regular file (a device, a
// FIFO, a folder), is refused and left as it was; the message names it and
// the reason.
TEST_F(ThumbnailCommandTest, AnOutputThatIsNoFileExitsOneAndStaysAsItWas) {
    const std::string input = folder.Path("capture.ser");
    WriteWholeFile(input, SerBytes({4, 4, 8}, std::string(16, '\x20')));
    // Each make function sets up the obstacle at the output path and returns whether it could; the
    // first has nothing to create and returns true.
    const struct {
        std::string output;
        std::function<bool(const std::string&)> make;
        std::string message;
    } cases[] = {
        // Refused before the capture is read, naming the folder.
        {folder.Path("no-such-folder/capture.png"), [](const std::string&) { return true; },
         folder.Path("no-such-folder") + ": cannot use as output folder: No such file or directory"},
        {folder.Path("null"),  // the null device's numbers; only root may make one
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         folder.Path("null") + ": cannot create: Not a regular file"},
        {folder.Path("fifo.png"), [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         folder.Path("fifo.png") + ": cannot create: Not a regular file"},
        {folder.Path("folder.png"), [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
         folder.Path("folder.png") + ": cannot create: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        if (!c.make(c.output)) continue;  // no device node without privileges
        struct stat before {};
        // lstat looks at the entry itself. For the missing folder it fails, so existed is false
        // and the output must still be absent afterwards.
        const bool existed = ::lstat(c.output.c_str(), &before) == 0;
        const CommandResult r = RunInProcess({"thumbnail", input, c.output});
        EXPECT_EQ(r.status, kExitFailure);
        EXPECT_EQ(r.err, "quorvale-cli: " + c.message + "\n");
        struct stat after {};
        EXPECT_EQ(::lstat(c.output.c_str(), &after) == 0, existed);
        // st_mode holds the file type as well as the permissions, so a FIFO or device replaced by
        // a regular file would show here.
        if (existed) EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST_F(ThumbnailCommandTest, UsageErrorsExitTwoAndWriteNothing) {
    const std::string input = folder.Path("capture.ser"), output = folder.Path("capture.png");
    const std::string capture = SerBytes({4, 4, 8}, std::string(16, '\x20'));
    WriteWholeFile(input, capture);
    // The same file under another name must not be overwritten either.
    fs::create_symlink(input, folder.Path("link.ser"));
    // The sizes 0 and 1025 lie just outside the accepted range on either side, and "12px" shows
    // that the whole text must be a number, not only its start.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "missing INPUT.ser and OUTPUT.png"},
        {{input}, "missing OUTPUT.png"},
        {{input, output, "extra.png"}, "too many operands: 'extra.png'"},
        {{"-s", "0", input, output}, "--size must be a whole number from 1 to 1024, not '0'"},
        {{"--size", "1025", input, output}, "--size must be a whole number from 1 to 1024, not '1025'"},
        {{"-s", "12px", input, output}, "--size must be a whole number from 1 to 1024, not '12px'"},
        {{input, output, "-s"}, "option '-s' needs a value"},
        {{"--quality=9", input, output}, "unknown option '--quality'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"thumbnail"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandResult r = RunInProcess(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err, "quorvale-cli: " + c.message + "\nTry 'quorvale-cli thumbnail --help'.\n");
        // The link must still be listed and no capture.png may appear, even where the arguments
        // named a valid input and output.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"capture.ser", "link.ser"}));
        EXPECT_EQ(ReadWholeFile(input), capture);
    }
    // The output is the input, under its name or another: the files named
    // are what is wrong, so the job fails.
    for (const std::string& same : {input, folder.Path("link.ser")}) {
        // The link is a different path to the same file, so comparing the two arguments as text
        // would not catch it.
        const CommandResult r = RunInProcess({"thumbnail", input, same});
        EXPECT_EQ(r.status, kExitFailure);
        // The message shows the output as it was given, so for the link it names link.ser and not
        // the file it points to.
        EXPECT_EQ(r.err, "quorvale-cli: " + same + ": the input file, which the thumbnail would replace\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"capture.ser", "link.ser"}));
        EXPECT_EQ(ReadWholeFile(input), capture);
    }
}

}  // namespace
}  // namespace quorvale::cli
