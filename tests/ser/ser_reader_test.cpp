/*
 * Drives LoadSerFirstFrame with small SER files written into a temporary folder and compares the
 * log lines, the bitmap and the open descriptors with what is expected. SerBytes builds a header
 * plus samples, WriteWholeFile stores them, and the fixture's Load collects what the reader logs.
 * A SerGeometryMemory passed from call to call decides whether the geometry line appears again, so
 * tests either share the fixture's memory or pass a fresh one. Tests that expect an exception call
 * the reader directly, which keeps the lines logged before the throw.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/SerReference.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "ser/SerReader.h"

namespace quorvale {
namespace {

using testing::BytesReadSoFar;
using testing::LoadSerFirstFrame;
using testing::OpenDescriptorCount;
using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TempFolder;
using testing::WriteWholeFile;

// The cast keeps the low 8 bits, so v must be 0 to 255 for the expected gray to mean what it says.
// The last component is 0, and the comparisons cover the whole TColor32, so it has to match the
// reader's output too.
constexpr TColor32 Gray(unsigned v) {
    return Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0);
}

// GoogleTest builds a new fixture for each TEST_F, so neither files nor remembered geometry pass
// from one test to the next.
class SerReaderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    // Loads with a fresh geometry memory unless the test passes its own.
    std::vector<std::string> Load(const std::string& path, TBitmap32& bitmap) { return Load(path, bitmap, memory); }
    // The lines are returned only if the reader returns normally; an exception discards them.
    std::vector<std::string> Load(const std::string& path, TBitmap32& bitmap, SerGeometryMemory& mem) {
        std::vector<std::string> lines;
        LoadSerFirstFrame(path, bitmap, mem, [&](const std::string& line) { lines.push_back(line); });
        return lines;
    }

    TempFolder folder;
    // Shared by the calls to the three-argument Load within one test. A second file of the same
    // geometry therefore logs no "Detected" line.
    SerGeometryMemory memory;
};

// One file and its complete expected outcome. Rejected files have width and height 0, so the pixel
// loops never run and the empty pixel function is never called.
struct ReaderCase {
    const char* name;
    std::string fileBytes;
    std::vector<std::string> linesAfterProcessing;  // the lines after "Processing SER file: ..."
    int width;
    int height;
    std::function<TColor32(int x, int y)> pixel;  // expected pixel; unused for 0 x 0
};

std::string Repeat(std::size_t n, char c) {
    return std::string(n, c);
}

std::vector<ReaderCase> ReaderCases() {
    std::vector<ReaderCase> cases;
    // The explicit length 6 is needed because the data begins with a zero byte, where a plain C
    // string would end. Pixel (2, 1) is sample 1 * 3 + 2 = 5.
    cases.push_back({"ramp-3x2-8bit.ser",
                     SerBytes({3, 2, 8}, std::string("\x00\x01\x02\x03\x04\x05", 6)),
                     {"Detected Width: 3 | Height: 2 | Pixel Depth: 8"},
                     3,
                     2,
                     [](int x, int y) { return Gray(unsigned(y * 3 + x)); }});
    // The samples are the little-endian words 0x01FF and 0xFF00. Only the high bytes count, which
    // gives 1 and 255; taking the low bytes would give 255 and 0.
    cases.push_back({"high-byte-16bit.ser",
                     SerBytes({2, 1, 16}, std::string("\xFF\x01\x00\xFF", 4)),
                     {"Detected Width: 2 | Height: 1 | Pixel Depth: 16"},
                     2,
                     1,
                     [](int x, int) { return Gray(x == 0 ? 1 : 255); }});
    // Frame 2 differs from frame 1; only frame 1 may show.
    cases.push_back({"second-frame-ignored.ser",
                     SerBytes({2, 2, 8, 0, 0, 2}, Repeat(4, '\x10') + Repeat(4, '\x7F')),
                     {"Detected Width: 2 | Height: 2 | Pixel Depth: 8"},
                     2,
                     2,
                     [](int, int) { return Gray(0x10); }});
    // The geometry is logged before it is judged, so the bad width shows up in the log ahead of
    // the error.
    cases.push_back({"negative-width.ser",
                     SerBytes({-5, 480, 8}, Repeat(64, '\x40')),
                     {"Detected Width: -5 | Height: 480 | Pixel Depth: 8", "ERROR: Invalid SER file - Skipping!"},
                     0,
                     0,
                     nullptr});
    // No "Detected" line is expected: a geometry of 0 x 0 with depth 0 is no change for a fresh
    // memory. Only the error follows the path line.
    cases.push_back(
        {"all-zero-header.ser", std::string(178, '\0'), {"ERROR: Invalid SER file - Skipping!"}, 0, 0, nullptr});
    // Header bytes that are absent count as zero, so an empty file ends like the all-zero header
    // and raises nothing.
    cases.push_back({"empty.ser", std::string(), {"ERROR: Invalid SER file - Skipping!"}, 0, 0, nullptr});
    // One zero dimension is enough for rejection, but 640 differs from the fresh memory, so here
    // the geometry line does appear.
    cases.push_back({"zero-height.ser",
                     SerBytes({640, 0, 8}),
                     {"Detected Width: 640 | Height: 0 | Pixel Depth: 8", "ERROR: Invalid SER file - Skipping!"},
                     0,
                     0,
                     nullptr});
    // A negative depth rejects the file, unlike the positive depths 12 and 1 below, which give a
    // black image of full size.
    cases.push_back({"negative-depth.ser",
                     SerBytes({4, 4, -8}, Repeat(16, '\x40')),
                     {"Detected Width: 4 | Height: 4 | Pixel Depth: -8", "ERROR: Invalid SER file - Skipping!"},
                     0,
                     0,
                     nullptr});
    // Width is complete at bytes 26-29; height and depth lie past the end.
    cases.push_back({"header-cut-at-30-bytes.ser",
                     SerBytes({640, 480, 8}).substr(0, 30),
                     {"Detected Width: 640 | Height: 0 | Pixel Depth: 0", "ERROR: Invalid SER file - Skipping!"},
                     0,
                     0,
                     nullptr});
    // Samples are present but a depth of 12 is not decoded: black.
    cases.push_back({"depth-12-black.ser",
                     SerBytes({4, 3, 12}, Repeat(24, '\xFF')),
                     {"Detected Width: 4 | Height: 3 | Pixel Depth: 12"},
                     4,
                     3,
                     [](int, int) { return Gray(0); }});
    // The samples are 0xFF, so a reader that decoded them as bytes would not produce black.
    cases.push_back({"depth-1-black.ser",
                     SerBytes({2, 2, 1}, Repeat(4, '\xFF')),
                     {"Detected Width: 2 | Height: 2 | Pixel Depth: 1"},
                     2,
                     2,
                     [](int, int) { return Gray(0); }});
    // 0xC8 is 200. The 100 samples present fill x = 0 to 99 of row 0, and the remaining pixels
    // must be black instead of causing an error.
    cases.push_back({"truncated-640x480.ser",
                     SerBytes({640, 480, 8}, Repeat(100, '\xC8')),
                     {"Detected Width: 640 | Height: 480 | Pixel Depth: 8"},
                     640,
                     480,
                     [](int x, int y) { return Gray(y == 0 && x < 100 ? 200 : 0); }});
    // The file ends after the low byte of the second sample: its high byte is 0.
    cases.push_back({"truncated-mid-sample-16bit.ser",
                     SerBytes({3, 1, 16}, std::string("\x00\x80\x34", 3)),
                     {"Detected Width: 3 | Height: 1 | Pixel Depth: 16"},
                     3,
                     1,
                     [](int x, int) { return Gray(x == 0 ? 0x80 : 0); }});
    // A valid header without a single sample still yields a 5 x 5 bitmap, all black.
    cases.push_back({"header-only-8bit.ser",
                     SerBytes({5, 5, 8}),
                     {"Detected Width: 5 | Height: 5 | Pixel Depth: 8"},
                     5,
                     5,
                     [](int, int) { return Gray(0); }});
    return cases;
}

TEST_F(SerReaderTest, ReadsHeaderAndFirstFrame) {
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        WriteWholeFile(path, c.fileBytes);
        // The table expects each file to be judged as the first of a run. With one shared memory,
        // all-zero-header.ser would follow -5 x 480 and log a geometry line that its case does not
        // list.
        SerGeometryMemory fresh;
        TBitmap32 bitmap;
        const int descriptorsBefore = OpenDescriptorCount();
        const auto lines = Load(path, bitmap, fresh);
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore) << "file left open";

        // The path line is added here because it contains the temporary folder, which the table
        // cannot know.
        std::vector<std::string> expected{"Processing SER file: " + path};
        expected.insert(expected.end(), c.linesAfterProcessing.begin(), c.linesAfterProcessing.end());
        EXPECT_EQ(lines, expected);
        // The sizes must match before pixels are read by the expected coordinates. A mismatch ends
        // the whole test, so later cases do not run.
        ASSERT_EQ(bitmap.Width(), c.width);
        ASSERT_EQ(bitmap.Height(), c.height);
        // Reports at most three wrong pixels per file; a wrong 640 x 480 image would otherwise
        // print up to 307200 failures.
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (bitmap.PixelS(x, y) != c.pixel(x, y) && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << bitmap.PixelS(x, y)
                                  << ", expected " << c.pixel(x, y);
    }
}

// The order of the files matters: short ones follow full ones of the same size. After 12 bytes of
// 0xEE come 5 bytes of 0x11, so pixels 5 to 11 must turn black and not stay 0xEE. The 7-byte file
// holds three 16-bit samples and half of a fourth.
TEST_F(SerReaderTest, BitmapKeptFromAnEarlierFrameIsRefilledCompletely) {
    // One bitmap through a sequence of files, as a run keeps it: each result
    // must equal what a fresh bitmap gets.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"full-8bit.ser", SerBytes({4, 3, 8}, std::string(12, '\xEE'))},
        {"short-8bit-same-size.ser", SerBytes({4, 3, 8}, std::string(5, '\x11'))},
        {"full-16bit-same-size.ser", SerBytes({4, 3, 16}, std::string(24, '\x99'))},
        {"short-16bit-same-size.ser", SerBytes({4, 3, 16}, std::string(7, '\x44'))},
        {"depth-12-same-size.ser", SerBytes({4, 3, 12}, std::string(24, '\xFF'))},
        {"other-size.ser", SerBytes({3, 4, 8}, std::string(12, '\x22'))},
        {"invalid.ser", SerBytes({0, 4, 8})},
        {"after-invalid.ser", SerBytes({3, 4, 8}, std::string(12, '\x33'))},
    };
    TBitmap32 kept;
    // The size equals that of the first file, so the reader cannot rely on a size change to get
    // rid of the old pixels.
    kept.SetSize(4, 3);
    kept.Clear(0xFFFFFFFFu);  // leftovers must not show through
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        WriteWholeFile(path, bytes);
        Load(path, kept);
        TBitmap32 fresh;
        // Both loads share the fixture's memory, so their log lines may differ. Only the bitmaps
        // are compared.
        Load(path, fresh);
        EXPECT_EQ(kept, fresh);
    }
}

// The thumbnail tests expect byte-order field 1 to mean big-endian words, while this reader must
// ignore the field. Expectations cannot be carried over from one to the other.
TEST_F(SerReaderTest, ColourIdAndByteOrderFlagDoNotChangeTheImage) {
    const std::string samples("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
    std::optional<TBitmap32> first;
    for (const std::int32_t byteOrder : {0, 1}) {
        for (const std::int32_t colorId : {0, 8, 100}) {
            SCOPED_TRACE("byte order " + std::to_string(byteOrder) + ", colour " + std::to_string(colorId));
            const std::string path = folder.Path("flags.ser");
            WriteWholeFile(path, SerBytes({2, 2, 16, colorId, byteOrder}, samples));
            TBitmap32 bitmap;
            Load(path, bitmap);
            ASSERT_EQ(bitmap.Width(), 2);
            EXPECT_EQ(bitmap.PixelS(0, 0), Gray(0x20));  // little-endian word 0x2010
            EXPECT_EQ(bitmap.PixelS(1, 1), Gray(0x80));
            // The first combination, byte order 0 with colour 0, becomes the reference for the
            // other five.
            if (!first)
                first = bitmap;
            else
                EXPECT_EQ(bitmap, *first);
        }
    }
}

TEST_F(SerReaderTest, GeometryIsLoggedOnlyWhenItChangesAcrossRuns) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back(folder.Path("same-" + std::to_string(i) + ".ser"));
        WriteWholeFile(paths.back(), SerBytes({4, 2, 8}, std::string(8, char(i))));
    }
    std::vector<std::string> all;
    for (int run = 0; run < 2; ++run) {
        for (const std::string& path : paths) {
            TBitmap32 bitmap;
            const auto lines = Load(path, bitmap);
            all.insert(all.end(), lines.begin(), lines.end());
        }
    }
    // Twenty loads give twenty path lines, and the shared memory lets the geometry through once,
    // on the first load: 20 + 1 = 21.
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all[0], "Processing SER file: " + paths[0]);
    EXPECT_EQ(all[1], "Detected Width: 4 | Height: 2 | Pixel Depth: 8");
    EXPECT_EQ(memory.Last, (SerGeometry{4, 2, 8}));

    // A rejected header is remembered too, so the next good file reports again.
    const std::string bad = folder.Path("bad.ser");
    WriteWholeFile(bad, SerBytes({-5, 2, 8}));
    TBitmap32 rejected;
    // Path, geometry and error make three lines. The memory now holds -5 x 2, which is why the 4 x
    // 2 file below logs its geometry again.
    EXPECT_EQ(Load(bad, rejected).size(), 3u);
    TBitmap32 again;
    const auto lines = Load(paths[0], again);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Detected Width: 4 | Height: 2 | Pixel Depth: 8");
}

// Frames above the pixel cap of images raise before anything is allocated: a
// 178-byte header must not cost gigabytes.
TEST_F(SerReaderTest, FramesAboveThePixelCapRaiseAfterLoggingTheGeometry) {
    // The cap is 268435456 = 2^28 pixels. 46340 x 46340 is 2147395600, just below the signed
    // 32-bit limit, whereas 65536 x 32768 = 2^31 exceeds it, so a product taken in 32 bits could
    // slip under the cap. Depth 12 is capped as well, although its samples are not decoded.
    const struct {
        const char* name;
        SerHeaderFields header;
    } cases[] = {
        {"8bit-46340x46340.ser", {46340, 46340, 8}},
        {"8bit-one-pixel-over-the-cap.ser", {268435457, 1, 8}},
        {"16bit-2pow30-pixels.ser", {32768, 32768, 16}},
        {"depth12-2pow31-pixels.ser", {65536, 32768, 12}},
        {"8bit-max-int-squared.ser", {2147483647, 2147483647, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        // Two sample bytes suffice, since the error must come from the header's dimensions and not
        // from the file's length.
        WriteWholeFile(path, SerBytes(c.header, "\x01\x02"));
        SerGeometryMemory fresh;
        // Starts non-empty so that the Empty() check below proves the reader drops the old image
        // when it raises.
        TBitmap32 bitmap(3, 3);
        std::vector<std::string> lines;
        const int descriptorsBefore = OpenDescriptorCount();
        try {
            LoadSerFirstFrame(path, bitmap, fresh, [&](const std::string& line) { lines.push_back(line); });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": the image is too large (" + std::to_string(c.header.width) +
                                                 " x " + std::to_string(c.header.height) +
                                                 " pixels, more than 268435456)");
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore) << "file left open";
        // Path and geometry only: an oversized frame is reported by the exception and not by an
        // "ERROR" line.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "Detected Width: " + std::to_string(c.header.width) + " | Height: " +
                                std::to_string(c.header.height) + " | Pixel Depth: " + std::to_string(c.header.depth));
        EXPECT_TRUE(bitmap.Empty());
    }
}

// Linux lets a directory be opened for reading and fails only on the read, so the folder case
// checks that this too is reported as "cannot open".
TEST_F(SerReaderTest, UnopenableFilesRaiseWithPathAndReason) {
    std::filesystem::create_directory(folder.Path("folder.ser"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder.Path("missing.ser"), "No such file or directory"},
        {folder.Path("folder.ser"), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TBitmap32 bitmap;
        std::vector<std::string> lines;
        const int descriptorsBefore = OpenDescriptorCount();
        try {
            LoadSerFirstFrame(c.path, bitmap, memory, [&](const std::string& line) { lines.push_back(line); });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.path + ": cannot open: " + c.reason);
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
        // The path is logged before the file is opened, so the line is present even when opening
        // fails.
        EXPECT_EQ(lines, std::vector<std::string>{"Processing SER file: " + c.path});
    }
}

TEST_F(SerReaderTest, ReadsNothingBeyondTheFirstFrame) {
    // 64 x 64 x 16 bits and 400 frames: 3.3 MB, of which 8 KB are frame 1.
    const int frames = 400;
    std::string data(std::size_t(64 * 64 * 2 * frames), '\x55');
    const std::string path = folder.Path("many-frames.ser");
    WriteWholeFile(path, SerBytes({64, 64, 16, 0, 0, frames}, data));
    const auto first = BytesReadSoFar();
    if (!first) GTEST_SKIP() << "no read counter on this system";
    // Reading the counter counts too.
    const auto before = BytesReadSoFar();
    ASSERT_TRUE(before);
    // The cost of one counter reading, measured between two readings with nothing in between. The
    // span around Load contains one such reading as well, so it is subtracted there.
    const long long counterRead = *before - *first;
    TBitmap32 bitmap;
    Load(path, bitmap);
    const auto after = BytesReadSoFar();
    ASSERT_TRUE(after);
    // The limit is 8192 + 178 = 8370 bytes. Buffered reading that runs ahead past frame 1 would
    // break it.
    EXPECT_LE(*after - *before - counterRead, 64 * 64 * 2 + 178);
    // The last pixel shows that the frame was read to its end and that the low byte count is not
    // due to stopping early.
    EXPECT_EQ(bitmap.PixelS(63, 63), Gray(0x55));
}

}  // namespace
}  // namespace quorvale
