#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "platform/FileSystem.h"
#include "ser/SerThumbnail.h"

namespace quorvale {
namespace {

using testing::BytesReadSoFar;
using testing::OpenDescriptorCount;
using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TempFolder;
using testing::TestName;
using testing::WriteWholeFile;

constexpr std::int32_t kMono = 0, kRggb = 8, kGrbg = 9, kGbrg = 10, kBggr = 11, kCyym = 16, kRgb = 100, kBgr = 101;

std::string Bytes8(const std::vector<int>& samples) {
    return testing::SampleBytes(samples, 8);
}

std::string Words16(const std::vector<int>& samples) {
    return testing::SampleBytes(samples, 16);
}

struct FitCase {
    std::int64_t width, height;
    int side;
    ThumbnailSize expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << " into " << c.side;
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsTheAspectAndNeverEnlarges) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitThumbnail(c.width, c.height, c.side), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fit,
                         ::testing::Values(FitCase{4000, 1000, 256, {256, 64}}, FitCase{1000, 4000, 256, {64, 256}},
                                           FitCase{640, 480, 256, {256, 192}},
                                           FitCase{300, 200, 256, {256, 171}},  // 170.67 rounds up
                                           FitCase{4, 3, 2, {2, 2}},            // 1.5: halves round up
                                           FitCase{5, 3, 2, {2, 1}},            // 1.2 rounds down
                                           FitCase{100000, 3, 256, {256, 1}},   // never 0
                                           FitCase{100, 50, 256, {100, 50}}, FitCase{256, 256, 256, {256, 256}},
                                           FitCase{257, 256, 256, {256, 255}}));

// A small file and the thumbnail it must give, sample by sample (gray: one
// per pixel; colour: red, green, blue).
struct PixelCase {
    const char* name;
    std::string file;
    int side;
    int width, height, channels;
    std::vector<int> samples;
};

std::vector<PixelCase> PixelCases() {
    return {
        // Bins [0, 2) and [2, 5); means 50 and 20 of a maximum 100. 127.5
        // rounds up.
        {"uneven-bins", SerBytes({5, 1, 8, kMono}, Bytes8({0, 100, 10, 20, 30})), 2, 2, 1, 1, {128, 51}},
        // Every bit counts: the JPEG previews would show 0x0FFF as 15.
        {"12-bit-in-16", SerBytes({3, 1, 16, kMono}, Words16({4095, 2048, 0x100})), 8, 3, 1, 1, {255, 128, 16}},
        {"depth-9-is-two-bytes", SerBytes({2, 1, 9, kMono}, Words16({511, 256})), 8, 2, 1, 1, {255, 128}},
        {"depth-1-is-one-byte", SerBytes({3, 1, 1, kMono}, Bytes8({1, 0, 1})), 8, 3, 1, 1, {255, 0, 255}},
        {"all-zero-stays-black", SerBytes({2, 2, 16, kMono}, Words16({0, 0, 0, 0})), 8, 2, 2, 1, {0, 0, 0, 0}},
        // Byte-order field 1: big-endian words, as capture programs write them.
        {"byte-order-1-is-big-endian", SerBytes({2, 1, 16, kMono, 1}, Words16({0x0001, 0x0100})), 8, 2, 1, 1, {255, 1}},
        // One factor for all channels: green stays half of red.
        {"rgb", SerBytes({2, 1, 8, kRgb}, Bytes8({200, 100, 0, 0, 0, 50})), 8, 2, 1, 3, {255, 128, 0, 0, 0, 64}},
        {"bgr", SerBytes({2, 1, 8, kBgr}, Bytes8({0, 100, 200, 50, 0, 0})), 8, 2, 1, 3, {255, 128, 0, 0, 0, 64}},
        // One cell: red 1000, greens 500 and 300 (mean 400), blue 100.
        {"bayer-rggb", SerBytes({2, 2, 16, kRggb}, Words16({1000, 500, 300, 100})), 8, 1, 1, 3, {255, 102, 26}},
        {"bayer-grbg", SerBytes({2, 2, 16, kGrbg}, Words16({500, 1000, 100, 300})), 8, 1, 1, 3, {255, 102, 26}},
        {"bayer-gbrg", SerBytes({2, 2, 16, kGbrg}, Words16({500, 100, 1000, 300})), 8, 1, 1, 3, {255, 102, 26}},
        {"bayer-bggr", SerBytes({2, 2, 16, kBggr}, Words16({100, 500, 300, 1000})), 8, 1, 1, 3, {255, 102, 26}},
        // The odd last row and column belong to no cell: their 255s must
        // neither show nor set the maximum.
        {"bayer-odd-edges-left-out",
         SerBytes({3, 3, 8, kRggb}, Bytes8({200, 100, 255, 100, 0, 255, 255, 255, 255})),
         8,
         1,
         1,
         3,
         {255, 128, 0}},
        // Two cells side by side shrunk into one pixel.
        {"bayer-cells-averaged",
         SerBytes({4, 2, 8, kRggb}, Bytes8({200, 0, 0, 0, 0, 0, 0, 100})),
         1,
         1,
         1,
         3,
         {128, 0, 64}},
        {"bayer-one-column-is-gray",
         SerBytes({1, 4, 8, kRggb}, Bytes8({10, 20, 40, 0})),
         8,
         1,
         4,
         1,
         {64, 128, 255, 0}},
        {"cyym-is-gray", SerBytes({2, 2, 8, kCyym}, Bytes8({50, 100, 0, 25})), 8, 2, 2, 1, {128, 255, 0, 64}},
        // The file ends after 5 of 8 samples: the rest is black.
        {"truncated",
         SerBytes({4, 2, 8, kMono}, Bytes8({10, 20, 30, 40, 50})),
         8,
         4,
         2,
         1,
         {51, 102, 153, 204, 255, 0, 0, 0}},
        // It ends after the low byte of the second sample: half a sample is
        // a missing one.
        {"truncated-mid-sample", SerBytes({2, 1, 16, kMono}, Words16({0x1000}) + "\x34"), 8, 2, 1, 1, {255, 0}},
        {"header-only-is-black", SerBytes({3, 2, 8, kRgb}), 8, 3, 2, 3, std::vector<int>(18, 0)},
    };
}

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailPixels : public ::testing::TestWithParam<PixelCase> {
protected:
    TempFolder folder;
};

TEST_P(ThumbnailPixels, AreAreaMeansStretchedToTheBrightestSample) {
    const PixelCase& c = GetParam();
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.Path("capture.ser");
    WriteWholeFile(path, c.file);
    const Thumbnail t = MakeSerThumbnail(path, c.side);
    EXPECT_EQ(t.Width, c.width);
    EXPECT_EQ(t.Height, c.height);
    EXPECT_EQ(t.Channels, c.channels);
    EXPECT_EQ(std::vector<int>(t.Samples.begin(), t.Samples.end()), c.samples);
}

INSTANTIATE_TEST_SUITE_P(Files, ThumbnailPixels, ::testing::ValuesIn(PixelCases()),
                         [](const auto& info) { return TestName(info.param.name); });

class SerThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

// Rows longer than the reader's band are read in pieces, so a bin's columns
// can come from two pieces. 51200 pixels of 6 bytes shrink to 256 columns of
// exactly 200 pixels; pixel x is (red, green, blue) = (256 b, 65280 - 256 b,
// 65280) with b = x / 200, so the thumbnail's column b is (b, 255 - b, 255).
TEST_F(SerThumbnailTest, WideRowsAreSummedAcrossPieces) {
    constexpr int kWidth = 51200, kRows = 3;
    std::vector<int> row;
    for (int x = 0; x < kWidth; ++x) {
        const int bin = x / 200;
        row.insert(row.end(), {256 * bin, 65280 - 256 * bin, 65280});
    }
    std::string frame;
    for (int y = 0; y < kRows; ++y) frame += Words16(row);
    const std::string path = folder.Path("wide.ser");

    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "ends in the middle of row 0" : "whole");
        // Cut after 100 bins of row 0: rows 1 and 2 and the rest of row 0 read
        // as zero, a third of each column's area up to there.
        WriteWholeFile(path, SerBytes({kWidth, kRows, 16, kRgb}, truncated ? frame.substr(0, 100 * 200 * 6) : frame));
        const Thumbnail t = MakeSerThumbnail(path, 256);
        ASSERT_EQ(t.Width, 256);
        ASSERT_EQ(t.Height, 1);
        for (int b = 0; b < 256; ++b) {
            std::vector<int> expected = {b, 255 - b, 255};
            // The maximum is still 65280; a third of each column's area is
            // left, so values are a third, rounded.
            if (truncated)
                for (int& v : expected) v = b < 100 ? (2 * v + 3) / 6 : 0;
            const std::vector<int> got(t.Samples.begin() + 3 * b, t.Samples.begin() + 3 * b + 3);
            ASSERT_EQ(got, expected) << "column " << b;
        }
    }
}

// 70000 rows shrink into one pixel: more than 32-bit column sums can hold.
TEST_F(SerThumbnailTest, TallFramesDoNotOverflowTheSums) {
    const std::string path = folder.Path("tall.ser");
    WriteWholeFile(path, SerBytes({1, 70000, 16, kMono}, std::string(140000, '\xFF')));
    const Thumbnail t = MakeSerThumbnail(path, 1);
    ASSERT_EQ(t.Samples.size(), 1u);
    EXPECT_EQ(t.Samples[0], 255);
}

TEST_F(SerThumbnailTest, ReadsOnlyTheHeaderAndTheFirstFrame) {
    // 64 x 64 x 16 bits and 400 frames: 3.3 MB, of which 8 KB are frame 1.
    const std::string path = folder.Path("many-frames.ser");
    WriteWholeFile(path, SerBytes({64, 64, 16, kMono, 0, 400}, std::string(64 * 64 * 2 * 400, '\x55')));
    const auto first = BytesReadSoFar();
    if (!first) GTEST_SKIP() << "no read counter on this system";
    // Reading the counter counts too.
    const auto before = BytesReadSoFar();
    ASSERT_TRUE(before);
    const long long counterRead = *before - *first;
    const Thumbnail t = MakeSerThumbnail(path, 16);
    const auto after = BytesReadSoFar();
    ASSERT_TRUE(after);
    EXPECT_LE(*after - *before - counterRead, 178 + 64 * 64 * 2);
    EXPECT_EQ(t.Samples.front(), 255);
}

struct ErrorCase {
    const char* name;
    std::optional<std::string> file;  // none: the test makes something else of the path
    const char* message;              // after the file's name
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    TempFolder folder;
};

TEST_P(ThumbnailErrors, NameTheFileAndTheProblem) {
    const ErrorCase& c = GetParam();
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.Path(std::string(c.name) + ".ser");
    if (c.file) WriteWholeFile(path, *c.file);
    if (std::string(c.name) == "folder") std::filesystem::create_directory(path);
    if (std::string(c.name) == "fifo") ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int descriptors = OpenDescriptorCount();
    try {
        MakeSerThumbnail(path, 256);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "file left open";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ThumbnailErrors,
    ::testing::Values(
        ErrorCase{"missing", std::nullopt, "No such file or directory"},
        ErrorCase{"folder", std::nullopt, "Is a directory"},
        // A FIFO would block the reader forever.
        ErrorCase{"fifo", std::nullopt, "Not a regular file"},
        ErrorCase{"empty", std::string(), "not a SER file (it does not start with \"LUCAM-RECORDER\")"},
        ErrorCase{"java-object", std::string("\xAC\xED\x00\x05sr\x00\x04Test", 12), "not a SER file"},
        ErrorCase{"lowercase-signature", "lucam-recorder" + SerBytes({2, 2, 8}).substr(14), "not a SER file"},
        ErrorCase{"header-cut-short", SerBytes({2, 2, 8}).substr(0, 40),
                  "not a complete SER file (its header ends after 40 of 178 bytes)"},
        ErrorCase{"zero-width", SerBytes({0, 480, 8}),
                  ": invalid SER header: width 0, height 480, pixel depth 8 (width and height must be at least "
                  "1, the depth 1 to 16)"},
        ErrorCase{"negative-height", SerBytes({640, -480, 8}), "invalid SER header: width 640, height -480"},
        ErrorCase{"depth-0", SerBytes({4, 4, 0}), "pixel depth 0"},
        ErrorCase{"depth-17", SerBytes({4, 4, 17}, std::string(64, '\x01')), "pixel depth 17"},
        ErrorCase{"too-large", SerBytes({65536, 65536, 8}),
                  "the image is too large (65536 x 65536 pixels, more than 268435456)"},
        ErrorCase{"product-beyond-32-bits", SerBytes({2147483647, 2147483647, 16}), "the image is too large"}),
    [](const auto& info) { return TestName(info.param.name); });

}  // namespace
}  // namespace quorvale
