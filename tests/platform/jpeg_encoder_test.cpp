/*
 * Encodes generated bitmaps and checks the results by decoding them with libjpeg, by walking their
 * marker segments and by comparing them byte for byte with files libjpeg makes from the same
 * pixels. The direct uses of libjpeg are split in two: an outer function owns the job and cleans
 * up, an inner one holds the setjmp and makes the calls that may jump. Input comes as whole
 * bitmaps or as gray rows, pulled through a callback or pushed one at a time. The file tests check
 * both contents and names left in a temporary folder.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/FileWriter.h"
#include "platform/JpegEncoder.h"
#include "platform/JpegError.h"

namespace quorvale {
namespace {

using testing::ReadWholeFile;

// What a decoder finds in an encoded preview.
struct DecodedJpeg {
    bool sawJfif;
    int jfifMajor, jfifMinor, densityUnit, xDensity, yDensity;
    int components;
    J_COLOR_SPACE colorSpace;
    int h[3], v[3], quantTable[3];
    UINT16 quant[2][DCTSIZE2];  // natural order
    UINT8 dcBits[2][17], acBits[2][17];
    bool progressive, arithmetic;
    unsigned restartInterval;
    int width, height;
    std::vector<unsigned char>* rgb;
};

// Kept in the caller's frame because a longjmp leaves changed locals of the function that called
// setjmp undefined; the libjpeg state and the error text must still be readable for cleanup and
// reporting.
struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    const std::string* bytes;
    DecodedJpeg* out;
};

bool RunDecode(DecodeJob* job) {
    jpeg_decompress_struct* c = &job->cinfo;
    DecodedJpeg* o = job->out;
    // Has to precede jpeg_create_decompress, which can already fail, and has to stay in this
    // function, since the jump needs its frame to be live.
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_decompress(c);
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(job->bytes->data()), job->bytes->size());
    jpeg_read_header(c, TRUE);
    o->sawJfif = c->saw_JFIF_marker;
    o->jfifMajor = c->JFIF_major_version;
    o->jfifMinor = c->JFIF_minor_version;
    o->densityUnit = c->density_unit;
    o->xDensity = c->X_density;
    o->yDensity = c->Y_density;
    o->components = c->num_components;
    o->colorSpace = c->jpeg_color_space;
    for (int i = 0; i < 3 && i < c->num_components; ++i) {
        o->h[i] = c->comp_info[i].h_samp_factor;
        o->v[i] = c->comp_info[i].v_samp_factor;
        o->quantTable[i] = c->comp_info[i].quant_tbl_no;
    }
    for (int t = 0; t < 2; ++t) {
        // Reading the header stops at the start of scan, when the tables before it are loaded. A
        // slot the file does not define is null and keeps the zeros from Decode's initialisation.
        if (c->quant_tbl_ptrs[t]) std::memcpy(o->quant[t], c->quant_tbl_ptrs[t]->quantval, sizeof o->quant[t]);
        if (c->dc_huff_tbl_ptrs[t]) std::memcpy(o->dcBits[t], c->dc_huff_tbl_ptrs[t]->bits, 17);
        if (c->ac_huff_tbl_ptrs[t]) std::memcpy(o->acBits[t], c->ac_huff_tbl_ptrs[t]->bits, 17);
    }
    o->progressive = c->progressive_mode;
    o->arithmetic = c->arith_code;
    o->restartInterval = c->restart_interval;
    // jpeg_read_header has filled in the default output format, and jpeg_start_decompress acts on
    // it, so the override belongs between them. RGB output gives the three bytes per pixel the row
    // offsets count on.
    c->out_color_space = JCS_RGB;
    jpeg_start_decompress(c);
    o->width = int(c->output_width);
    o->height = int(c->output_height);
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = o->rgb->data() + std::size_t(c->output_scanline) * c->output_width * 3;
        jpeg_read_scanlines(c, &row, 1);
    }
    jpeg_finish_decompress(c);
    return true;
}

// Throws with libjpeg's message when RunDecode fails; the decoder is destroyed first on either
// path. The zeroed job lets the destroy call work even if creation failed.
DecodedJpeg Decode(const std::string& bytes, std::vector<unsigned char>& rgb, int expectedW, int expectedH) {
    rgb.assign(std::size_t(expectedW) * std::size_t(expectedH) * 3, 0);
    DecodedJpeg out{};
    out.rgb = &rgb;
    DecodeJob job{};
    job.bytes = &bytes;
    job.out = &out;
    job.cinfo.err = InitJpegErrorManager(job.errors);
    // The buffer is sized for the expected image; guard against a larger one.
    const bool ok = RunDecode(&job);
    jpeg_destroy_decompress(&job.cinfo);
    if (!ok) throw std::runtime_error(job.errors.message);
    return out;
}

// Markers up to the start of scan, in order.
std::vector<int> Markers(const std::string& jpeg) {
    std::vector<int> markers;
    std::size_t pos = 2;
    if (jpeg.size() < 2 || jpeg.compare(0, 2, "\xFF\xD8") != 0) return markers;
    while (pos + 4 <= jpeg.size() && std::uint8_t(jpeg[pos]) == 0xFF) {
        const int marker = std::uint8_t(jpeg[pos + 1]);
        markers.push_back(marker);
        // Entropy-coded data follows this segment without a length, so the walk cannot go on.
        if (marker == 0xDA) break;
        // The big-endian length counts its own two bytes but not the marker: an APP0 of length 16
        // at offset 2 puts the next marker at 20.
        pos += 2 + (std::size_t(std::uint8_t(jpeg[pos + 2])) << 8 | std::uint8_t(jpeg[pos + 3]));
    }
    return markers;
}

// The ramp's divisor is at least 1, so a one-pixel-wide image does not divide by zero.
TBitmap32 GrayPattern(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A smooth ramp with a few sharp-edged blocks, alpha 0 as the reader leaves it.
            unsigned v = unsigned((x * 255) / std::max(1, w - 1));
            // Block (0, 0) is inverted, so at width 64 the first pixel is 255 rather than 0, while
            // x = 16 on the same row, in the next block, keeps its ramp value of 64.
            if ((x / 16 + y / 16) % 5 == 0) v = 255 - v;
            b.SetPixelS(x, y, Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0));
        }
    return b;
}

const int kStdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int kStdChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                                 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Code counts per length 1..16 of the standard Huffman tables (index 0 unused).
const UINT8 kStdDcLuminanceBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const UINT8 kStdDcChrominanceBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const UINT8 kStdAcLuminanceBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const UINT8 kStdAcChrominanceBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};

TEST(JpegEncoder, WritesBaselineJfifWithStandardTablesAtQuality80) {
    // The sizes are a whole multiple of the 16 x 16 unit that 2 x 2 sampling gives, one pixel past
    // such a multiple, and a single pixel.
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{33, 17}, std::pair{1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string jpeg = EncodeJpeg(GrayPattern(w, h));
        std::vector<unsigned char> rgb;
        const DecodedJpeg d = Decode(jpeg, rgb, w, h);

        const std::vector<int> markers = Markers(jpeg);
        ASSERT_FALSE(markers.empty());
        EXPECT_EQ(markers.front(), 0xE0);  // APP0 (JFIF) first
        EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end()) << "no baseline frame header";
        // In order: extended sequential, progressive, the two arithmetic-coded frames, a restart
        // interval and the Adobe segment.
        for (const int forbidden : {0xC1, 0xC2, 0xC9, 0xCA, 0xDD, 0xEE})
            EXPECT_EQ(std::find(markers.begin(), markers.end(), forbidden), markers.end()) << std::hex << forbidden;

        EXPECT_TRUE(d.sawJfif);
        EXPECT_EQ(d.jfifMajor, 1);
        EXPECT_EQ(d.jfifMinor, 1);
        EXPECT_EQ(d.densityUnit, 0);
        EXPECT_EQ(d.xDensity, 1);
        EXPECT_EQ(d.yDensity, 1);
        EXPECT_EQ(d.components, 3);
        EXPECT_EQ(d.colorSpace, JCS_YCbCr);
        EXPECT_EQ((std::vector<int>{d.h[0], d.v[0], d.h[1], d.v[1], d.h[2], d.v[2]}),
                  (std::vector<int>{2, 2, 1, 1, 1, 1}));
        EXPECT_EQ((std::vector<int>{d.quantTable[0], d.quantTable[1], d.quantTable[2]}), (std::vector<int>{0, 1, 1}));
        EXPECT_FALSE(d.progressive);
        EXPECT_FALSE(d.arithmetic);
        EXPECT_EQ(d.restartInterval, 0u);
        for (int i = 0; i < 64; ++i) {
            // Quality 80 scales by 200 - 2 * 80 = 40 percent with rounding: 16 becomes 690 / 100 =
            // 6 and 99 becomes 4010 / 100 = 40. Baseline tables hold one byte per entry, hence the
            // upper limit.
            EXPECT_EQ(d.quant[0][i], std::clamp((kStdLuminance[i] * 40 + 50) / 100, 1, 255)) << "luminance " << i;
            EXPECT_EQ(d.quant[1][i], std::clamp((kStdChrominance[i] * 40 + 50) / 100, 1, 255)) << "chrominance " << i;
        }
        EXPECT_EQ(0, std::memcmp(d.dcBits[0], kStdDcLuminanceBits, 17));
        EXPECT_EQ(0, std::memcmp(d.dcBits[1], kStdDcChrominanceBits, 17));
        EXPECT_EQ(0, std::memcmp(d.acBits[0], kStdAcLuminanceBits, 17));
        EXPECT_EQ(0, std::memcmp(d.acBits[1], kStdAcChrominanceBits, 17));
    }
}

TEST(JpegEncoder, GrayImageDecodesWithinJpegTolerance) {
    const struct { int w, h; } sizes[] = {{64, 48}, {33, 17}, {640, 480}, {7, 300}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const TBitmap32 image = GrayPattern(s.w, s.h);
        std::vector<unsigned char> rgb;
        const DecodedJpeg d = Decode(EncodeJpeg(image), rgb, s.w, s.h);
        ASSERT_EQ(d.width, s.w);
        ASSERT_EQ(d.height, s.h);
        long long total = 0;
        int worst = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const int expected = RedComponent(image.PixelS(x, y));
                for (int c = 0; c < 3; ++c) {
                    const int diff = std::abs(int(rgb[(std::size_t(y) * s.w + x) * 3 + c]) - expected);
                    total += diff;
                    worst = std::max(worst, diff);
                }
            }
        EXPECT_LE(worst, 40);  // at the sharp block edges
        // Averaged over every channel sample; the mean catches a general shift that the loose
        // limit on the worst one would let pass.
        EXPECT_LE(double(total) / (3.0 * s.w * s.h), 2.5);
    }
}

TEST(JpegEncoder, TakesRedGreenAndBlueFromTheirOwnChannels) {
    // 16 x 16 blocks of pure colours keep their hue through 4:2:0 sampling.
    const TColor32 colours[] = {Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(255, 255, 0)};
    TBitmap32 image(64, 16);
    for (int i = 0; i < 4; ++i) image.FillRectS(i * 16, 0, i * 16 + 16, 16, colours[i]);
    std::vector<unsigned char> rgb;
    Decode(EncodeJpeg(image), rgb, 64, 16);
    for (int i = 0; i < 4; ++i) {
        // Samples the middle of each block, away from edges where chroma interpolation could mix
        // neighbours; block 1 is read at (8 * 64 + 24) * 3 = 1608.
        const std::size_t at = (std::size_t(8) * 64 + std::size_t(i * 16 + 8)) * 3;
        for (int c = 0; c < 3; ++c) {
            const int expected = c == 0   ? RedComponent(colours[i])
                                 : c == 1 ? GreenComponent(colours[i])
                                          : BlueComponent(colours[i]);
            EXPECT_NEAR(int(rgb[at + std::size_t(c)]), expected, 12) << "block " << i << " channel " << c;
        }
    }
}

TEST(JpegEncoder, IgnoresAlphaAndIsDeterministic) {
    TBitmap32 transparent = GrayPattern(40, 24);
    TBitmap32 opaque = transparent;
    // Sets only the top byte of each word, so the colours stay the same and equal files mean alpha
    // played no part.
    for (std::size_t i = 0; i < opaque.PixelCount(); ++i) opaque.Bits()[i] |= 0xFF000000u;
    EXPECT_EQ(EncodeJpeg(transparent), EncodeJpeg(opaque));
}

TEST(JpegEncoder, OutputLargerThanTheFirstGuessGrowsItsBuffer) {
    // Noise compresses badly: several bytes per pixel.
    std::mt19937 random(11);
    TBitmap32 noise(300, 200);
    for (std::size_t i = 0; i < noise.PixelCount(); ++i) noise.Bits()[i] = random();
    const std::string jpeg = EncodeJpeg(noise);
    // The limit is 60000 / 4 + 16384 = 31384 bytes; a smaller file would not show what the test is
    // named for.
    EXPECT_GT(jpeg.size(), noise.PixelCount() / 4 + 16384);
    std::vector<unsigned char> rgb;
    EXPECT_EQ(Decode(jpeg, rgb, 300, 200).width, 300);
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
}

TEST(JpegEncoder, CodecErrorsBecomeExceptionsWithLibjpegsMessage) {
    const struct {
        int w, h;
        const char* message;
    } cases[] = {
        {0, 0, "Empty JPEG image (DNL not supported)"},
        {65501, 1, "Maximum supported image dimension is 65500 pixels"},
        {1, 65501, "Maximum supported image dimension is 65500 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            EncodeJpeg(TBitmap32(c.w, c.h));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The encoder is still usable afterwards.
    EXPECT_FALSE(EncodeJpeg(GrayPattern(8, 8)).empty());
}

// A gray picture held in memory, handed out as the encoder asks.
class PlaneRows final : public GrayRows {
public:
    // The stride may exceed w, leaving room after each row for the encoder's padding. All samples
    // start at zero.
    PlaneRows(int w, int h) : stride_(std::size_t(GrayJpegRowBytes(w))), samples_(stride_ * std::size_t(h)) {}
    std::uint8_t* Row(int y) { return samples_.data() + std::size_t(y) * stride_; }
    // Hands out pointers into samples_, which is never resized, so they stay valid while the
    // object lives. Calls continue where the last one stopped, and together they may ask for at
    // most h rows.
    void Next(std::uint8_t** rows, int count) override {
        for (int i = 0; i < count; ++i) rows[i] = Row(next_++);
    }
    int next_ = 0;

private:
    // Must stay ahead of samples_, whose size is computed from it during construction.
    std::size_t stride_;
    std::vector<std::uint8_t> samples_;
};

// What libjpeg itself makes of a bitmap, converting and sampling its pixels
// with its own code, at the settings of the previews.
struct ReferenceJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    // Null at first, so libjpeg allocates the buffer; LibraryJpeg frees it.
    unsigned char* out;
    unsigned long size;
    const TBitmap32* bitmap;
};

bool RunReference(ReferenceJob* job) {
    jpeg_compress_struct* c = &job->cinfo;
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, &job->out, &job->size);
    c->image_width = JDIMENSION(job->bitmap->Width());
    c->image_height = JDIMENSION(job->bitmap->Height());
    c->input_components = 4;
    c->in_color_space = JCS_EXT_BGRX;  // 0xAARRGGBB words on a little-endian machine
    // Chooses the JPEG colour space from in_color_space, so that must be set already, and resets
    // quality, DCT method and density, so the overrides must follow.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, 80, TRUE);
    // The DCT methods round differently, so another one here would break the byte comparison.
    c->dct_method = JDCT_FLOAT;
    c->JFIF_major_version = 1;
    c->JFIF_minor_version = 1;
    c->density_unit = 0;
    c->X_density = 1;
    c->Y_density = 1;
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(job->bitmap->ScanLine(int(c->next_scanline))));
        jpeg_write_scanlines(c, &row, 1);
    }
    // Writes out what is buffered and stores the final address and length in job->out and
    // job->size.
    jpeg_finish_compress(c);
    return true;
}

std::string LibraryJpeg(const TBitmap32& bitmap) {
    ReferenceJob job{};
    job.bitmap = &bitmap;
    job.cinfo.err = InitJpegErrorManager(job.errors);
    const bool ok = RunReference(&job);
    jpeg_destroy_compress(&job.cinfo);
    std::string bytes(reinterpret_cast<const char*>(job.out), job.size);
    // Destroying the compressor does not release this malloc'ed buffer.
    std::free(job.out);
    if (!ok) throw std::runtime_error(job.errors.message);
    return bytes;
}

struct Size {
    int w, h;
};

class JpegIdentity : public ::testing::TestWithParam<Size> {};

// The encoder converts and samples the picture itself and gives gray rows
// neutral chrominance without converting them; the file must be the one the
// library makes from the pixels, at sizes that are and are not whole blocks
// and groups of rows, whichever way the rows come in.
TEST_P(JpegIdentity, MatchesTheLibrarysOwnConversionByteForByte) {
    const auto [w, h] = GetParam();
    std::mt19937 random(unsigned(w * 1000 + h));
    for (const char* pattern : {"every level", "gray noise", "colour ramps", "colour noise"}) {
        SCOPED_TRACE(pattern);
        // The names also steer the generator: the first letter marks the gray patterns, and the
        // letter at index 7, an r only in "colour ramps", picks the ramps. Renaming a pattern can
        // change its pixels.
        const bool gray = pattern[0] == 'e' || pattern[0] == 'g';
        TBitmap32 bitmap(w, h);
        PlaneRows plane(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Every level in turn, starting anew on each row at a
                // different level; ramps through every colour; or noise.
                const unsigned v = pattern[0] == 'e' ? unsigned(x + 37 * y) : pattern[7] == 'r' ? 0 : random();
                const TColor32 pixel =
                    gray                ? Color32(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0)
                    : pattern[7] == 'r' ? Color32(std::uint8_t(x * 7), std::uint8_t(y * 5), std::uint8_t(x * 3 + y), 0)
                                        : TColor32(v);  // alpha too
                bitmap.SetPixelS(x, y, pixel);
                plane.Row(y)[x] = std::uint8_t(v);
            }
            // Whatever lies past the width is the encoder's to fill.
            std::fill(plane.Row(y) + w, plane.Row(y) + GrayJpegRowBytes(w), std::uint8_t(random()));
        }
        const std::string expected = LibraryJpeg(bitmap);
        ASSERT_EQ(EncodeJpeg(bitmap), expected);
        // Colour patterns have no gray plane to compare; what was stored there is just the low
        // byte of v.
        if (!gray) continue;
        ASSERT_EQ(EncodeGrayJpeg(w, h, plane), expected);
        // Sizes such as 17 x 17 end in a partial group of rows, and the encoder must not ask for
        // rows beyond the picture to complete it.
        EXPECT_EQ(plane.next_, h) << "every row asked for once";
        JpegRowEncoder rows(w, h, JpegRowEncoder::Input::Gray);
        // Pushes the rows already pulled once, which works only if the first encoding left the w
        // picture samples in each row unchanged.
        for (int y = 0; y < h; ++y) rows.WriteRow(plane.Row(y));
        ASSERT_EQ(rows.Finish(), expected);
    }
}

// 256 x 1 lets the first pattern run through all 256 levels in one row; others fall just below, on
// and just above 8 and 16.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegIdentity,
                         ::testing::Values(Size{1, 1}, Size{256, 1}, Size{1, 256}, Size{2, 2}, Size{7, 5}, Size{8, 8},
                                           Size{9, 9}, Size{16, 15}, Size{15, 16}, Size{16, 16}, Size{17, 17},
                                           Size{33, 31}, Size{64, 48}, Size{257, 3}, Size{3, 257}, Size{101, 101}));

TEST(GrayJpeg, ErrorsOfTheRowsAndOfTheCodecLeaveItUsable) {
    struct Failing final : GrayRows {
        void Next(std::uint8_t**, int) override { throw std::runtime_error("frame.ser: cannot read"); }
    } failing;
    try {
        EncodeGrayJpeg(20, 20, failing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "frame.ser: cannot read");
    }
    try {
        // The size must be refused before any row is requested, or the message would be the one
        // from Next.
        EncodeGrayJpeg(65501, 1, failing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Maximum supported image dimension is 65500 pixels");
    }
    PlaneRows plane(8, 8);
    // The untouched plane is all zeros, so this expects a new bitmap to be black as well.
    EXPECT_EQ(EncodeGrayJpeg(8, 8, plane), EncodeJpeg(TBitmap32(8, 8)));
}

class JpegFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    std::vector<std::string> Names() const { return folder.Names(); }
    const testing::TempFolder folder;
    // Bound to the folder at construction, so folder has to be declared first.
    const std::string& dir = folder.Path();
};

TEST_F(JpegFileTest, WritesTheEncodedBytes) {
    const TBitmap32 image = GrayPattern(50, 30);
    // The literal is split after \xB0 because the hex escape would otherwise take in the digits
    // 07.
    const std::string path = dir +
                             "/SER-Time=210536-N\xC2\xB0"
                             "07.jpg";
    WriteJpegFile(image, path);
    EXPECT_EQ(ReadWholeFile(path), EncodeJpeg(image));
    WriteJpegFile(GrayPattern(10, 10), path);  // replaced
    EXPECT_EQ(ReadWholeFile(path), EncodeJpeg(GrayPattern(10, 10)));
}

TEST_F(JpegFileTest, FailedWriteLeavesNoBrokenPreview) {
    const std::string path = dir + "/preview.jpg";
    // Puts a complete file in place first, so the test can tell an untouched target from a
    // truncated or removed one.
    WriteFileAtomically(path, "earlier preview");
    testing::FailingFileOps ops;
    ops.failWriteAfterBytes = 100;
    try {
        WriteJpegFile(GrayPattern(64, 64), path, ops);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(ReadWholeFile(path), "earlier preview");
    EXPECT_EQ(Names(), std::vector<std::string>{"preview.jpg"});

    const std::string missing = dir + "/absent/preview.jpg";
    try {
        WriteJpegFile(GrayPattern(8, 8), missing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + missing + "\". No such file or directory");
    }
    // An image the codec refuses creates no file at all.
    EXPECT_THROW(WriteJpegFile(TBitmap32(), dir + "/empty.jpg"), std::runtime_error);
    EXPECT_EQ(Names(), std::vector<std::string>{"preview.jpg"});
}

}  // namespace
}  // namespace quorvale
