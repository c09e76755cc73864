// Files made to hurt the decoders: each is refused by every path with a
// message that names it, before anything large is allocated (the hostile
// benchmark measures the time and memory), and the paths agree on what they
// accept.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"

#include "../support/TestAids.h"

#include "../support/HostileFiles.h"
#include "../support/ImageFiles.h"
#include "platform/ImageDecoder.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

using testing::TempFolder;

using testing::ErrorOf;

struct HostileCase {
    const char* name;
    std::function<std::string()> make;
    std::string expected;  // "{bytes}" stands for the file's size
};

std::string TooSmall(const std::string& name, const char* size) {
    return name + ": the file is too small for the image it declares (" + size + " pixels in {bytes} bytes)";
}

std::vector<HostileCase> HostileCases() {
    return {
        // A few hundred bytes that declare a quarter of a gigapixel.
        {"arithmetic-16384x16384.jpg", [] { return ArithmeticJpeg(16384, 16384); },
         TooSmall("arithmetic-16384x16384.jpg", "16384x16384")},
        {"arithmetic-progressive-16384x16384.jpg", [] { return ArithmeticProgressiveJpeg(16384, 16384); },
         TooSmall("arithmetic-progressive-16384x16384.jpg", "16384x16384")},
        {"eob-runs-16384x16384.jpg", [] { return EndOfBandRunJpeg(16384, 16384); },
         TooSmall("eob-runs-16384x16384.jpg", "16384x16384")},
        {"truncated-16384x16384.jpg", [] { return TruncatedBaselineJpeg(16384, 16384, 200); },
         TooSmall("truncated-16384x16384.jpg", "16384x16384")},
        {"short-data-16384x16384.png", [] { return ShortImageDataPng(16384, 16384, 4); },
         TooSmall("short-data-16384x16384.png", "16384x16384")},
        {"dense-1bit-8192x300.png", [] { return DensePng(8192, 300); },
         TooSmall("dense-1bit-8192x300.png", "8192x300")},
        // Large enough a file for its pixels, but its coefficients alone
        // would take 1.5 GB.
        {"padded-progressive-16384x16384.jpg", [] { return PaddedProgressiveJpeg(16384, 16384); },
         "padded-progressive-16384x16384.jpg: the image is too large (decoding it needs 1536 MB, more than 256 MB for "
         "a file of {bytes} bytes)"},
        // 700 KB of legal scans, each over 4 million blocks: refused before
        // its first scan for the coefficients it would hold, 512 MB.
        {"successive-scans-16384x16384.jpg", [] { return SuccessiveScansJpeg(16384, 496); },
         "successive-scans-16384x16384.jpg: the image is too large (decoding it needs 512 MB, more than 256 MB for a "
         "file of {bytes} bytes)"},
        // The same scans over a picture whose coefficients fit: stopped once
        // they have used the budget of a file of its size.
        {"successive-scans-4096x4096.jpg", [] { return SuccessiveScansJpeg(4096, 496); },
         "successive-scans-4096x4096.jpg: the image is too large (its scans need more than 33554432 block decodes, the "
         "most a file of {bytes} bytes may ask for)"},
        {"many-scans.jpg", [] { return ManyScansJpeg(kMaxJpegScans); },
         "many-scans.jpg: the image uses a feature that is not supported (more than 500 scans)"},
        {"fractional-sampling.jpg", [] { return FractionalSamplingJpeg(); },
         "fractional-sampling.jpg: the image uses a feature that is not supported (Fractional sampling not "
         "implemented yet)"},
        // 42 bytes whose text chunk claims 2 GB.
        {"text-chunk-2gb.png", [] { return HugeTextChunkPng(); },
         "text-chunk-2gb.png: the image data is damaged (tEXt: chunk data is too large)"},
        {"short-data-64x48.png", [] { return ShortImageDataPng(64, 48, 4); },
         "short-data-64x48.png: the image data is damaged (Not enough image data)"},
    };
}

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, EveryPathRefusesItNamingTheFile) {
    TempFolder dir;
    const HostileCase& c = GetParam();
    const std::string bytes = c.make();
    const std::string path = dir.Write(c.name, bytes);
    std::string expected = dir.Path() + "/" + c.expected;  // the path first
    if (const auto at = expected.find("{bytes}"); at != std::string::npos)
        expected.replace(at, 7, std::to_string(bytes.size()));

    EXPECT_EQ(ErrorOf([&] { ReadImageSizeByExtension(path); }), expected);
    EXPECT_EQ(ErrorOf([&] { LoadImageByExtension(path); }), expected);
    EXPECT_EQ(ErrorOf([&] { LoadImageFromFile(path); }), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return testing::TestName(info.param.name); });

// The index admits a file only if the display can show it: the size read must
// set up every component as the full decode does.
TEST(DecoderAgreement, SizeReadRefusesChromaSamplingTheFullDecodeCannotUpsample) {
    TempFolder dir;
    const std::string path = dir.Write("f3.jpg", FractionalSamplingJpeg());
    const std::string full = ErrorOf([&] { LoadImageByExtension(path); });
    EXPECT_NE(full, "(no error)");
    EXPECT_EQ(ErrorOf([&] { ReadImageSizeByExtension(path); }), full);
}

// libjpeg skips stray bytes after the start marker; recognising JPEG by
// content must not refuse what decoding by extension shows.
TEST(DecoderAgreement, ContentRecognitionAcceptsWhatTheExtensionAccepts) {
    TempFolder dir;
    const std::string path = dir.Write("stray.jpg", StrayByteAfterStartJpeg());
    const TBitmap32 byExtension = LoadImageByExtension(path);
    EXPECT_EQ(LoadImageFromFile(path), byExtension);
    EXPECT_EQ(ReadImageSizeByExtension(path), (ImageSize{16, 16}));
}

// The limits sit exactly where they say, the same for every path.
struct LimitCase {
    const char* name;
    std::function<std::string()> make;
    bool accepted;
};

class ImageLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ImageLimitTest, AcceptedUpToTheLimitAndRefusedBeyond) {
    TempFolder dir;
    const LimitCase& c = GetParam();
    const std::string path = dir.Write(std::string(c.name) + ".jpg", c.make());
    const std::string size = ErrorOf([&] { ReadImageSizeByExtension(path); });
    EXPECT_EQ(size == "(no error)", c.accepted) << size;
    EXPECT_EQ(ErrorOf([&] { LoadImageFromFile(path); }), size);
}

// The bytes of a JPEG of `bitmap` as libjpeg's own progressive script writes it.
std::string ProgressiveJpeg(const TBitmap32& bitmap) {
    const TempFolder dir;
    fixtures::WriteJpeg(dir.Path("p.jpg"), bitmap, {90, true, false});
    return testing::ReadWholeFile(dir.Path("p.jpg"));
}

// Arithmetic files of 96 bytes, whatever their size: 96 * 2048 pixels pass.
// The decode budget passes what encoders write, a blank sky in a file of a
// few kilobytes included, and a hundred scans over a smaller picture.
INSTANTIATE_TEST_SUITE_P(
    Limits, ImageLimitTest,
    ::testing::Values(
        LimitCase{"PixelsPerByteAtTheLimit", [] { return ArithmeticJpeg(512, 384); }, true},
        LimitCase{"PixelsPerByteOneRowBeyond", [] { return ArithmeticJpeg(512, 385); }, false},
        LimitCase{"ScansAtTheLimit", [] { return ManyScansJpeg(kMaxJpegScans - 1); }, true},
        LimitCase{"ScansOneBeyond", [] { return ManyScansJpeg(kMaxJpegScans); }, false},
        LimitCase{"ProgressivePhotograph", [] { return ProgressiveJpeg(fixtures::PatternBitmap(2000, 1500)); }, true},
        LimitCase{"ProgressiveBlankSky",
                  [] { return ProgressiveJpeg(fixtures::SolidBitmap(4000, 3000, Color32(2, 3, 5))); }, true},
        LimitCase{"SuccessiveScansWithinTheBudget", [] { return SuccessiveScansJpeg(2048, 100); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Chunks that change no pixel are skipped unread: a flawed one can neither
// cost memory nor refuse a good image, now that libpng's benign errors count.
TEST(PngChunks, ChunksThatChangeNoPixelCannotRefuseAnImage) {
    TempFolder dir;
    const std::string clean = dir.Write("clean.png", "");
    fixtures::WritePng(clean, fixtures::PatternBitmap(20, 10));
    const std::string good = testing::ReadWholeFile(clean);
    const std::size_t afterHeader = 8 + 25;
    const std::string flawed = PngChunk("iCCP", std::string("profile\0\0", 9) + "not zlib data") +
                               PngChunk("tEXt", "") + PngChunk("zTXt", std::string("k\0\0", 3) + "garbage") +
                               PngChunk("gAMA", "xx") + PngChunk("prVt", std::string(300, '\x01'));
    const std::string path = dir.Write("flawed.png", good.substr(0, afterHeader) + flawed + good.substr(afterHeader));
    EXPECT_EQ(LoadImageFromFile(path), LoadImageFromFile(clean));
    EXPECT_EQ(ReadImageSizeByExtension(path), (ImageSize{20, 10}));
}

}  // namespace
}  // namespace quorvale
