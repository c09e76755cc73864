/*
 * Round-trips small images through the PNG encoder and libpng's reader and checks how bad input is
 * refused. Decode reads the stored depth and colour type straight from the header bytes, then lets
 * libpng unpack the pixels in that same layout, so the parameterised test can compare samples
 * directly with what it encoded. The last two tests separate errors in the sample count from those
 * libpng raises.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include <gtest/gtest.h>

#include "platform/PngEncoder.h"

namespace quorvale {
namespace {

struct DecodedPng {
    int width = 0, height = 0;
    int colorType = -1, bitDepth = -1;
    std::vector<std::uint8_t> samples;  // as stored: gray, or red, green, blue
};

// Decodes with libpng's simplified reader, which checks every chunk's CRC and
// the image data's checksum.
DecodedPng Decode(const std::string& bytes) {
    DecodedPng out;
    // Bit depth and colour type follow 8 signature bytes, 4 of chunk length, 4 of chunk type and 4
    // each of width and height, so they sit at offsets 24 and 25.
    if (bytes.size() > 25) {
        out.bitDepth = static_cast<unsigned char>(bytes[24]);
        out.colorType = static_cast<unsigned char>(bytes[25]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return out;
    }
    image.format = out.colorType == PNG_COLOR_TYPE_GRAY ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, which must be set first; 19 x 23 in RGB gives 1311
    // bytes.
    out.samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.samples.data(), 0, nullptr)) {
        ADD_FAILURE() << "damaged PNG: " << image.message;
        png_image_free(&image);
        return out;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

struct RoundTripCase {
    const char* name;
    PngColor color;
    int width, height;
    int channels;
};

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixels) {
    const RoundTripCase& c = GetParam();
    // Every byte value, and rows that differ, so a row or channel mix-up shows.
    std::vector<std::uint8_t> samples(std::size_t(c.width * c.height * c.channels));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i * 7 + i / 13);
    const DecodedPng png = Decode(EncodePng({c.width, c.height, c.color, samples}));
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colorType, c.color == PngColor::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png.samples, samples);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngRoundTrip,
                         ::testing::Values(RoundTripCase{"Gray", PngColor::Gray, 37, 11, 1},
                                           RoundTripCase{"Rgb", PngColor::Rgb, 19, 23, 3},
                                           RoundTripCase{"OnePixel", PngColor::Rgb, 1, 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngEncoder, SamplesThatDoNotMatchTheSizeAreRefused) {
    const std::vector<std::uint8_t> samples(12);
    EXPECT_THROW(EncodePng({3, 2, PngColor::Rgb, samples}), std::invalid_argument);
    EXPECT_THROW(EncodePng({4, 4, PngColor::Gray, samples}), std::invalid_argument);
    // The product -2 * -6 is 12, the very sample count, so comparing the totals alone would let
    // this through.
    EXPECT_THROW(EncodePng({-2, -6, PngColor::Gray, samples}), std::invalid_argument);
}

// libpng reports the error through its jump; it must come back as an
// exception with libpng's message.
TEST(PngEncoder, LibpngErrorsBecomeExceptions) {
    try {
        // No samples is the right count for 0 x 5, so the call gets past the count check and
        // libpng itself refuses the width.
        EncodePng({0, 5, PngColor::Gray, {}});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid IHDR data");
    }
}

}  // namespace
}  // namespace quorvale
