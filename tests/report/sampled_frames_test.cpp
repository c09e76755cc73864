// The pictures a card shows, in their colours: a field of one colour comes
// back as that colour, stretched so that its brightest sample is white,
// whatever order the capture stores its primaries in.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SerCaptureBuilder.h"
#include "../support/TempFolder.h"
#include "platform/ImageDecoder.h"
#include "report/SampledFrames.h"

namespace quorvale::testing {
namespace {

struct PictureCase {
    std::string name;
    std::int32_t colorId;
};

class CardPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(CardPicture, KeepsEachPrimaryInItsPlace) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    // Red 200, green 100, blue 50 over 16 x 16 pixels: stretched, 255, 128
    // and 64 (100 x 255 / 200 = 127.5 and 50 x 255 / 200 = 63.75, rounded).
    SerCaptureBuilder capture;
    capture.ColorId = GetParam().colorId;
    capture.Width = capture.Height = 16;
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (capture.ColorId == 100) {
                samples.insert(samples.end(), {200, 100, 50});
            } else if (capture.ColorId == 101) {
                samples.insert(samples.end(), {50, 100, 200});
            } else {  // RGGB: red on even rows and columns, blue on odd ones
                samples.push_back(y % 2 == 0 && x % 2 == 0 ? 200 : y % 2 == 1 && x % 2 == 1 ? 50 : 100);
            }
        }
    capture.Frames.push_back(samples);
    const std::string path = folder / "capture.ser";
    ASSERT_TRUE(capture.Write(path));

    const std::string header = capture.Header();
    const auto source = std::make_shared<const CaptureSource>(
        path, ParseSerHeader(std::span(reinterpret_cast<const unsigned char*>(header.data()), header.size())));
    SampledFrames frames;
    const FrameResult result = frames.Make({source, 0, true});
    ASSERT_FALSE(result.Missing);
    EXPECT_EQ(result.Picture.Width, 16);
    EXPECT_EQ(result.Picture.Height, 16);
    const std::string jpeg = folder.Write("picture.jpg", result.Picture.Jpeg);
    const TBitmap32 picture = LoadImageFromFile(jpeg);
    // Pixels away from the edges, where demosaicing has every neighbour;
    // JPEG keeps a flat colour within a few levels.
    for (const int at : {5, 8, 10}) {
        const TColor32 pixel = picture.PixelS(at, at);
        EXPECT_NEAR(RedComponent(pixel), 255, 4) << at;
        EXPECT_NEAR(GreenComponent(pixel), 128, 4) << at;
        EXPECT_NEAR(BlueComponent(pixel), 64, 4) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CardPicture,
                         ::testing::Values(PictureCase{"rgb", 100}, PictureCase{"bgr", 101},
                                           PictureCase{"bayer_rggb", 8}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvale::testing
