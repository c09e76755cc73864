// The streamed previews against the bitmap path they replace: the same
// file, byte for byte, and the same errors, in gray and in colour.

#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/SerReference.h"
#include "../support/TempFolder.h"
#include "platform/JpegEncoder.h"
#include "ser/SerPreview.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

namespace quorvale::testing {
namespace {

// What the preview was made from before: the whole frame into a bitmap,
// smoothed there, encoded from it.
std::string BitmapPreview(const std::string& path, bool denoise) {
    TBitmap32 bitmap;
    SerGeometryMemory memory;
    LoadSerFirstFrame(path, bitmap, memory, [](const std::string&) {});
    if (denoise) SmoothBitmap(bitmap);
    return EncodeJpeg(bitmap);
}

// A frame read whole that the encoder refuses: the error names the capture.
void ExpectTooWideForJpeg(const SerPreview& preview, const std::string& path) {
    EXPECT_FALSE(preview.Frame.FrameError);
    ASSERT_TRUE(preview.EncodeError);
    try {
        std::rethrow_exception(preview.EncodeError);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path + ": the preview cannot be made (Maximum supported image dimension is 65500 pixels)");
    }
}

struct FrameCase {
    const char* name;
    int width, height, depth;
    double fraction = 1.0;  // of frame 1 present in the file
};

class StreamedPreview : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StreamedPreview, IsTheBitmapPathsFile) {
    const FrameCase c = GetParam();
    TempFolder folder;
    std::mt19937 random(unsigned(c.width * 31 + c.height));
    const std::size_t bytesPerSample = c.depth > 8 ? 2 : 1;
    std::string frame(std::size_t(c.width) * std::size_t(c.height) * bytesPerSample, '\0');
    // Noise over every level with smooth stretches, so smoothing changes it.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = char(i % 97 < 40 ? random() : i / 7);
    frame.resize(std::size_t(double(frame.size()) * c.fraction));
    const std::string path = folder.Write("capture.ser", SerBytes({c.width, c.height, c.depth}, frame));

    for (const bool denoise : {false, true}) {
        SCOPED_TRACE(denoise ? "denoised" : "plain");
        const SerPreview preview = MakeGrayPreview(path, denoise);
        ASSERT_TRUE(preview.Frame.Valid);
        ASSERT_FALSE(preview.Frame.FrameError);
        ASSERT_FALSE(preview.EncodeError);
        ASSERT_EQ(preview.Jpeg, BitmapPreview(path, denoise));
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, StreamedPreview,
                         ::testing::Values(FrameCase{"OnePixel", 1, 1, 8}, FrameCase{"OneRow", 300, 1, 16},
                                           FrameCase{"OneColumn", 1, 300, 8}, FrameCase{"TwoRows", 9, 2, 8},
                                           FrameCase{"ThreeByThree", 3, 3, 16}, FrameCase{"OddSize8", 101, 67, 8},
                                           FrameCase{"OddSize16", 67, 101, 16}, FrameCase{"RingWraps", 40, 250, 8},
                                           // Rows that span several reads, and reads that end inside a row.
                                           FrameCase{"WideRows", 65500, 3, 16}, FrameCase{"Depth12", 33, 20, 12},
                                           FrameCase{"CutInRow", 50, 40, 16, 0.51},
                                           FrameCase{"CutInSample", 51, 40, 16, 0.3},
                                           FrameCase{"CutShort8", 640, 480, 8, 0.25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamedPreview, ErrorsComeAsTheBitmapPathRaisesThem) {
    TempFolder folder;
    // Not there: the open error leaves at once.
    EXPECT_THROW(MakeGrayPreview(folder / "absent.ser", false), std::runtime_error);

    // An invalid header: no preview, no error.
    const SerPreview invalid = MakeGrayPreview(folder.Write("invalid.ser", SerBytes({-5, 480, 8})), false);
    EXPECT_FALSE(invalid.Frame.Valid);
    EXPECT_EQ(invalid.Frame.Geometry, (SerGeometry{-5, 480, 8}));
    EXPECT_TRUE(invalid.Jpeg.empty());

    // Over the pixel cap: a frame error.
    const SerPreview huge = MakeGrayPreview(folder.Write("huge.ser", SerBytes({65536, 65536, 8})), false);
    ASSERT_TRUE(huge.Frame.FrameError);
    try {
        std::rethrow_exception(huge.Frame.FrameError);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  folder / "huge.ser" + ": the image is too large (65536 x 65536 pixels, more than 268435456)");
    }

    // Wider than JPEG allows: an encoder error naming the capture.
    const std::string wide = folder.Write("wide.ser", SerBytes({65501, 2, 8}));
    ExpectTooWideForJpeg(MakeGrayPreview(wide, true), wide);
}

// ---- Colour ----------------------------------------------------------------------

struct ColourCase {
    const char* name;
    int width, height, depth, colour;
    double fraction = 1.0;  // of frame 1 present in the file
};

class StreamedColourPreview : public ::testing::TestWithParam<ColourCase> {};

// The decoder's rows go to the encoder as they are made; the file is the
// one encoded from the decoded frame, stretched or not.
TEST_P(StreamedColourPreview, IsTheDecodedFramesFile) {
    const ColourCase c = GetParam();
    TempFolder folder;
    std::mt19937 random(unsigned(c.width * 31 + c.height + c.colour));
    const std::size_t samples = std::size_t(c.width) * std::size_t(c.height) * (c.colour >= 100 ? 3 : 1);
    std::string frame(samples * (c.depth > 8 ? 2 : 1), '\0');
    // Noise with smooth stretches, kept below 2^depth so that stretching has work to do.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] =
            char((i % 97 < 40 ? random() : i / 7) & (c.depth > 8 && i % 2 == 1 ? (1 << (c.depth - 9)) - 1 : 0xFF));
    frame.resize(std::size_t(double(frame.size()) * c.fraction));
    const std::string path = folder.Write("capture.ser", SerBytes({c.width, c.height, c.depth, c.colour}, frame));

    TBitmap32 bitmap;
    for (const bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "stretched" : "as recorded");
        const SerPreview preview = MakeColourPreview(path, false, stretch, bitmap);
        ASSERT_TRUE(preview.Frame.Valid);
        ASSERT_FALSE(preview.Frame.FrameError);
        ASSERT_FALSE(preview.EncodeError);
        TBitmap32 decoded;
        ASSERT_FALSE(ReadSerFirstFrame(path, decoded, stretch ? PreviewPixels::ColourStretched : PreviewPixels::Colour)
                         .FrameError);
        ASSERT_EQ(preview.Jpeg, EncodeJpeg(decoded));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StreamedColourPreview,
    ::testing::Values(ColourCase{"BayerOddSize", 101, 67, 16, 8}, ColourCase{"BayerBggr12", 66, 34, 12, 11},
                      ColourCase{"BayerGrbg8", 33, 17, 8, 9}, ColourCase{"BayerCutInRow", 64, 40, 16, 10, 0.51},
                      ColourCase{"BayerOneColumn", 1, 40, 16, 8}, ColourCase{"Rgb", 45, 31, 16, 100},
                      ColourCase{"BgrCutShort", 45, 31, 8, 101, 0.4}, ColourCase{"Mono10", 70, 50, 10, 0},
                      ColourCase{"WideRows", 4100, 3, 16, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamedColourPreview, ErrorsComeAsForGray) {
    TempFolder folder;
    TBitmap32 bitmap;
    EXPECT_THROW(MakeColourPreview(folder / "absent.ser", false, false, bitmap), std::runtime_error);
    EXPECT_FALSE(
        MakeColourPreview(folder.Write("invalid.ser", SerBytes({-5, 480, 8})), false, false, bitmap).Frame.Valid);

    const SerPreview huge =
        MakeColourPreview(folder.Write("huge.ser", SerBytes({65536, 65536, 16, 8})), false, false, bitmap);
    ASSERT_TRUE(huge.Frame.FrameError);
    EXPECT_TRUE(huge.Jpeg.empty());

    // The encoder refuses the width; the frame is still read, and the error
    // names the capture.
    const std::string wide = folder.Write("wide.ser", SerBytes({65502, 2, 8, 8}, std::string(65502, '\x10')));
    ExpectTooWideForJpeg(MakeColourPreview(wide, false, true, bitmap), wide);
}

}  // namespace
}  // namespace quorvale::testing
