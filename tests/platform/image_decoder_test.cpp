/*
 * Writes small JPEG and PNG files into a temporary folder, decodes them and checks pixels, sizes
 * and error texts. LoadImageFromFile chooses the format by content, LoadImageByExtension and
 * ReadImageSizeByExtension by the file's name, and the tests hold the three against each other.
 * The tables from PngKinds and DamageCases feed parameterised tests; a damage case starts from a
 * good file, changes its bytes and saves them under the case's own name. ErrorOf turns an outcome
 * into text, "(no error)" for success, so refusals can be compared word for word. Damage meant to
 * get past a PNG chunk's CRC check needs the CRC renewed after the edit.
 */
#include "platform/ImageDecoder.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"

#include <zlib.h>
#include "../support/TestAids.h"

#include "../support/ImageFiles.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// The largest gap over the four channels, alpha included. The lambda takes ints, so a difference
// such as 10 - 200 goes negative before abs instead of wrapping round in a byte.
int MaxChannelDifference(TColor32 a, TColor32 b) {
    auto d = [](int x, int y) { return std::abs(x - y); };
    return std::max({d(RedComponent(a), RedComponent(b)), d(GreenComponent(a), GreenComponent(b)),
                     d(BlueComponent(a), BlueComponent(b)), d(AlphaComponent(a), AlphaComponent(b))});
}

using testing::ErrorOf;

// ---- JPEG ---------------------------------------------------------------------

TEST(JpegDecodeTest, DecodesBaselineProgressiveAndGrayCloseToTheSource) {
    TempFolder dir;
    const TBitmap32 source = PatternBitmap(67, 45);  // not a multiple of the block size
    struct Case {
        const char* name;
        JpegOptions options;
    };
    // Each case changes one option against the baseline: the second turns on progressive coding,
    // the third gray.
    for (const Case& c : {Case{"baseline.jpg", {95, false, false}}, Case{"progressive.jpg", {95, true, false}},
                          Case{"gray.jpg", {95, false, true}}}) {
        SCOPED_TRACE(c.name);
        WriteJpeg(dir / c.name, source, c.options);
        const TBitmap32 decoded = LoadImageFromFile(dir / c.name);
        ASSERT_EQ(decoded.Width(), 67);
        ASSERT_EQ(decoded.Height(), 45);
        int worst = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 67; ++x) {
                TColor32 expected = source.ScanLine(y)[x];
                // The gray file is expected to hold the source's green value, so green is spread
                // over all three channels before comparing.
                if (c.options.gray) {
                    const auto g = GreenComponent(expected);
                    expected = Color32(g, g, g);
                }
                worst = std::max(worst, MaxChannelDifference(decoded.ScanLine(y)[x], expected));
                // JPEG stores no alpha, so the decoder has to fill in an opaque 255 itself.
                ASSERT_EQ(AlphaComponent(decoded.ScanLine(y)[x]), 255);
            }
        // Chroma subsampling blurs colour edges a little; a swapped channel
        // order or a shifted row would be far off.
        EXPECT_LE(worst, 40);
        // JPEG is lossy only against the source. Two decodes of the same file must match exactly,
        // so no tolerance is given here.
        EXPECT_EQ(LoadImageByExtension(dir / c.name), decoded);
        EXPECT_EQ(ReadImageSizeByExtension(dir / c.name), (ImageSize{67, 45}));
    }
}

// One flat colour has no edges for chroma subsampling to blur, so the tolerance can be 3 instead
// of 40. Red 200 and blue 60 lie far apart: swapping them would give a difference of 140.
TEST(JpegDecodeTest, SolidColourKeepsItsChannels) {
    TempFolder dir;
    WriteJpeg(dir / "red.jpg", SolidBitmap(16, 16, Color32(200, 30, 60)), {100});
    const TBitmap32 decoded = LoadImageFromFile(dir / "red.jpg");
    EXPECT_LE(MaxChannelDifference(decoded.PixelS(5, 5), Color32(200, 30, 60)), 3);
}

// ---- PNG ----------------------------------------------------------------------

struct PngKindCase {
    const char* name;
    RawPng png;
    // The colours expected at x 0 and x 1 of the top row; lower rows are not compared with the
    // table.
    TColor32 expectedAt00;
    TColor32 expectedAt10;
};

// Builds one tiny file for each colour type and depth under test, with the raw bytes of its rows
// written out by hand next to the two colours they must decode to.
std::vector<PngKindCase> PngKinds() {
    std::vector<PngKindCase> cases;
    // Width is fixed at 2, so each row must hold exactly two pixels in the packing of its colour
    // type and depth. Palette, transparency and interlacing default to none.
    auto add = [&](const char* name, int colorType, int depth, std::vector<std::vector<png_byte>> rows, TColor32 p00,
                   TColor32 p10, std::vector<png_color> palette = {}, std::vector<png_byte> trns = {},
                   bool interlaced = false) {
        RawPng png;
        png.width = 2;
        // Read before rows is moved from below; after the move its size could no longer be relied
        // on.
        png.height = int(rows.size());
        png.colorType = colorType;
        png.bitDepth = depth;
        png.rows = std::move(rows);
        png.palette = std::move(palette);
        png.transparency = std::move(trns);
        png.interlaced = interlaced;
        cases.push_back({name, png, p00, p10});
    };
    add("rgb8", PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 40, 50, 60}}, Color32(10, 20, 30), Color32(40, 50, 60));
    // Alpha stays in the pixel; the colour under a transparent pixel is kept.
    add("rgba8", PNG_COLOR_TYPE_RGBA, 8, {{10, 20, 30, 0, 40, 50, 60, 128}}, Color32(10, 20, 30, 0),
        Color32(40, 50, 60, 128));
    add("gray8", PNG_COLOR_TYPE_GRAY, 8, {{0, 77}}, Color32(0, 0, 0), Color32(77, 77, 77));
    // The second pixel has alpha 0 and must still keep its gray of 200 in all three colour
    // channels.
    add("gray-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{90, 255, 200, 0}}, Color32(90, 90, 90),
        Color32(200, 200, 200, 0));
    // PNG packs pixels from the high bit down: 0x40 is 01000000, so the first pixel is 0 and the
    // second 1, which widens to 255.
    add("gray1", PNG_COLOR_TYPE_GRAY, 1, {{0x40}}, Color32(0, 0, 0), Color32(255, 255, 255));
    // Both bytes of each sample are equal, so dropping the low byte and scaling by 255/65535
    // agree: 0x8080 gives 128 either way.
    add("gray16", PNG_COLOR_TYPE_GRAY, 16, {{0x80, 0x80, 0xFF, 0xFF}}, Color32(128, 128, 128), Color32(255, 255, 255));
    add("rgb16", PNG_COLOR_TYPE_RGB, 16, {{0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0xC0, 0xC0, 0, 0, 0xFF, 0xFF}},
        Color32(0x10, 0x20, 0x30), Color32(0xC0, 0, 0xFF));
    add("rgba16", PNG_COLOR_TYPE_RGBA, 16,
        {{0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0xFF, 0xFF, 0x40, 0x40, 0x50, 0x50, 0x60, 0x60, 0, 0}},
        Color32(0x10, 0x20, 0x30), Color32(0x40, 0x50, 0x60, 0));
    // The row's indices are 1 then 0, so the first pixel takes the second palette entry. The
    // transparency table has one value, for entry 0; entries past its end are opaque, hence 255
    // for the first pixel and 0 for the second.
    add("palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, Color32(4, 5, 6, 255), Color32(1, 2, 3, 0),
        {{1, 2, 3}, {4, 5, 6}}, {0});
    // At two bits a pixel 0x30 is 00 11 00 00: indices 0 and 3. The entries between them would
    // show up if the bits were split wrongly.
    add("palette2", PNG_COLOR_TYPE_PALETTE, 2, {{0x30}}, Color32(9, 8, 7), Color32(250, 0, 1),
        {{9, 8, 7}, {1, 1, 1}, {2, 2, 2}, {250, 0, 1}});
    // In PNG interlacing the pixel at x 0 comes in the first pass and its neighbour at x 1 in the
    // sixth, so both are right only if the passes are put together.
    add("interlaced-rgb8", PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0}},
        Color32(1, 2, 3), Color32(4, 5, 6), {}, {}, true);
    return cases;
}

class PngKindTest : public ::testing::TestWithParam<PngKindCase> {};

// Checks the two listed pixels against the table, then holds the other two entry points to the
// same picture and size.
TEST_P(PngKindTest, ExpandsToEightBitArgb) {
    TempFolder dir;
    const PngKindCase& c = GetParam();
    const std::string path = dir / (std::string(c.name) + ".png");
    WriteRawPng(path, c.png);
    const TBitmap32 decoded = LoadImageFromFile(path);
    ASSERT_EQ(decoded.Width(), c.png.width);
    ASSERT_EQ(decoded.Height(), c.png.height);
    // Printed in hexadecimal on failure, so that the channels can be read off the pixel value.
    EXPECT_EQ(decoded.PixelS(0, 0), c.expectedAt00) << std::hex << decoded.PixelS(0, 0);
    EXPECT_EQ(decoded.PixelS(1, 0), c.expectedAt10) << std::hex << decoded.PixelS(1, 0);
    EXPECT_EQ(LoadImageByExtension(path), decoded);
    EXPECT_EQ(ReadImageSizeByExtension(path), (ImageSize{c.png.width, c.png.height}));
}

// A test name may hold only letters, digits and underscores, so "gray-alpha8" becomes
// "gray_alpha8". The results must stay distinct, or registration fails.
INSTANTIATE_TEST_SUITE_P(Kinds, PngKindTest, ::testing::ValuesIn(PngKinds()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

TEST(PngDecodeTest, LargerPatternRoundTripsExactly) {
    TempFolder dir;
    TBitmap32 source = PatternBitmap(300, 200);
    // One nearly transparent pixel shows that alpha survives and that the colour is not multiplied
    // by it on the way.
    source.SetPixelS(7, 9, Color32(1, 2, 3, 4));
    WritePng(dir / "pattern.png", source);
    EXPECT_EQ(LoadImageFromFile(dir / "pattern.png"), source);
}

// The player decodes each frame into the storage of an earlier one: whatever
// those pixels held must be overwritten everywhere, interlaced PNGs included.
TEST(ImageDecoderTest, DecodingIntoReusedStorageOverwritesEveryPixel) {
    TempFolder dir;
    WriteJpeg(dir / "frame.jpg", 50, 20);
    WritePng(dir / "frame.png", PatternBitmap(50, 20));
    RawPng interlaced;
    interlaced.width = 50;
    interlaced.height = 20;
    interlaced.interlaced = true;
    // Three bytes a pixel, so the colour type and depth left at their defaults have to mean 8-bit
    // RGB. The values stay within a byte: at most 49 * 5 = 245, 19 * 12 = 228, and 63 for x ^ y.
    for (int y = 0; y < 20; ++y) {
        std::vector<png_byte> row;
        for (int x = 0; x < 50; ++x) row.insert(row.end(), {png_byte(x * 5), png_byte(y * 12), png_byte(x ^ y)});
        interlaced.rows.push_back(row);
    }
    WriteRawPng(dir / "interlaced.png", interlaced);

    for (const char* name : {"frame.jpg", "frame.png", "interlaced.png"}) {
        SCOPED_TRACE(name);
        const TBitmap32 fresh = LoadImageFromFile(dir / name);
        // Same size as the files, filled with a translucent colour, so that a pixel the decoder
        // leaves alone differs from the fresh decode.
        TBitmap32 reused = SolidBitmap(50, 20, Color32(1, 2, 3, 4));
        // Taken before decoding, to show afterwards that a bitmap of the right size keeps its
        // storage.
        const TColor32* storage = reused.Bits();
        LoadImageFromFile(dir / name, reused);
        EXPECT_EQ(reused, fresh);
        EXPECT_EQ(reused.Bits(), storage);  // no new allocation

        // The other case: 7x7 does not fit a 50x20 picture, so the decoder must resize the bitmap
        // it is given.
        TBitmap32 otherSize = SolidBitmap(7, 7, 0);
        LoadImageFromFile(dir / name, otherSize);
        EXPECT_EQ(otherSize, fresh);
    }
}

// ---- Damaged and foreign files --------------------------------------------------

// Rewrites the CRC of the PNG chunk that starts at `chunkStart`.
void FixChunkCrc(std::string& bytes, std::size_t chunkStart) {
    // Goes through uint8_t because char may be signed: a byte of 0x80 or more would otherwise
    // spread its sign over the higher bits.
    const auto u8 = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[i])); };
    // A chunk is a four-byte big-endian length, a four-byte type, the data and a four-byte CRC.
    // The length counts the data alone, and the whole chunk must lie within bytes.
    const std::uint32_t length =
        (u8(chunkStart) << 24) | (u8(chunkStart + 1) << 16) | (u8(chunkStart + 2) << 8) | u8(chunkStart + 3);
    // The CRC covers the type and the data but not the length field, so it starts 4 bytes in and
    // runs for length + 4.
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data() + chunkStart + 4);
    const std::uint32_t crc = std::uint32_t(crc32(0, data, uInt(length + 4)));
    const std::size_t at = chunkStart + 8 + length;
    // Stored high byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char(std::uint8_t(crc >> (24 - 8 * i)));
}

// Returns where the chunk starts, at its length field, 4 bytes before the type: IHDR is found at
// 12 and gives 8. It takes the first match of the letters, and throws when there is none, so that
// a case cannot go on to change the wrong bytes.
std::size_t FindChunk(const std::string& bytes, const char* type) {
    const std::size_t at = bytes.find(type);
    if (at == std::string::npos) throw std::runtime_error(std::string("no chunk ") + type);
    return at - 4;
}

struct DamageCase {
    const char* name;
    // The format of the good file the case starts from, not what its name says: true for
    // png-named.jpg.
    bool png;
    bool wrongNameOnly;  // intact data under the other format's extension
    std::function<std::string(std::string)> damage;
    const char* expectedMessageStart;  // the file's name, the problem in words, the codec's message
};

std::vector<DamageCase> DamageCases() {
    return {
        {"jpeg-truncated-mid-data.jpg", false, false, [](std::string b) { return b.substr(0, b.size() * 6 / 10); },
         "jpeg-truncated-mid-data.jpg: the file is cut short (Premature end of JPEG file)"},
        {"jpeg-truncated-in-header.jpg", false, false, [](std::string b) { return b.substr(0, 100); },
         "jpeg-truncated-in-header.jpg: the file is cut short (Premature end of JPEG file)"},
        {"jpeg-empty.jpg", false, false, [](std::string) { return std::string(); },
         "jpeg-empty.jpg: the file is empty (Empty input file)"},
        {"jpeg-marker-in-data.jpg", false, false,
         [](std::string b) {
             // An end-of-image marker in the middle of the scan: the rest of
             // the picture is missing.
             const std::size_t mid = b.size() / 2;
             b[mid] = char(0xFF);
             b[mid + 1] = char(0xD9);
             return b;
         },
         "jpeg-marker-in-data.jpg: the image data is damaged (Corrupt JPEG data"},
        {"jpeg-huge-header.jpg", false, false,
         [](std::string b) {
             // SOF0: FF C0, length, precision, height, width.
             const std::size_t sof = b.find("\xFF\xC0");
             // Counted from the marker, height is at 5 and 6, width at 7 and 8. Each becomes
             // 0xFF00 = 65280, so the pixel count is 4261478400, far over the limit.
             b[sof + 5] = char(0xFF);
             b[sof + 6] = char(0x00);
             b[sof + 7] = char(0xFF);
             b[sof + 8] = char(0x00);
             return b;
         },
         "jpeg-huge-header.jpg: the image is too large (65280x65280 pixels, more than 268435456)"},
        {"png-named.jpg", true, true, [](std::string b) { return b; },
         "png-named.jpg: the file is not a JPEG image (Not a JPEG file: starts with 0x89 0x50)"},
        {"png-truncated.png", true, false, [](std::string b) { return b.substr(0, b.size() * 6 / 10); },
         "png-truncated.png: the file is cut short (Premature end of PNG file)"},
        {"png-idat-crc.png", true, false,
         [](std::string b) {
             const std::size_t idat = FindChunk(b, "IDAT");
             // Takes only the low two bytes of the length, which is enough as long as this IDAT
             // chunk is shorter than 65536 bytes.
             const std::size_t length = (std::size_t(std::uint8_t(b[idat + 2])) << 8) | std::uint8_t(b[idat + 3]);
             // The data stays intact; only the first byte of the stored CRC changes, so nothing
             // but the CRC check can object.
             b[idat + 8 + length] ^= 0x55;  // the chunk's CRC
             return b;
         },
         "png-idat-crc.png: the image data is damaged (IDAT: CRC error)"},
        {"png-idat-zlib-damage.png", true, false,
         [](std::string b) {
             const std::size_t idat = FindChunk(b, "IDAT");
             // Data begins 8 bytes into the chunk. The first ten bytes are kept, the two-byte zlib
             // header among them, so the fault lies in the compressed stream behind it.
             for (std::size_t i = 10; i < 40; ++i) b[idat + 8 + i] = char(0xFF);
             // With a matching CRC the damage gets past the chunk check and is left for zlib to
             // find.
             FixChunkCrc(b, idat);
             return b;
         },
         "png-idat-zlib-damage.png: the image data is damaged ("},
        {"png-huge-header.png", true, false,
         [](std::string b) {
             const std::size_t ihdr = FindChunk(b, "IHDR");
             // The explicit length is needed: the first byte is zero, and without it the string
             // would be empty.
             const std::string big("\x00\x0F\x42\x40", 4);  // 1000000
             b.replace(ihdr + 8, 4, big);
             b.replace(ihdr + 12, 4, big);
             // Without a fresh CRC the header would be refused for its checksum, and the size
             // limit would not be reached.
             FixChunkCrc(b, ihdr);
             return b;
         },
         "png-huge-header.png: the image is too large (1000000x1000000 pixels, more than 268435456)"},
        {"png-empty.png", true, false, [](std::string) { return std::string(); },
         "png-empty.png: the file is empty (Premature end of PNG file)"},
        {"jpeg-named.png", false, true, [](std::string b) { return b; },
         "jpeg-named.png: the file is not a PNG image (Not a PNG file)"},
    };
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

// The index reads only sizes, yet must refuse exactly what a full decode
// refuses; the display recognises the format by content and refuses too.
TEST_P(DamagedFileTest, FullDecodeAndSizeReadBothRefuse) {
    TempFolder dir;
    const DamageCase& c = GetParam();
    const std::string good = dir / (c.png ? "good.png" : "good.jpg");
    if (c.png)
        WritePng(good, 160, 120);
    else
        WriteJpeg(good, 160, 120);
    const std::string path = dir / c.name;
    WriteWholeFile(path, c.damage(ReadWholeFile(good)));

    const std::string byExtension = ErrorOf([&] { LoadImageByExtension(path); });
    const std::string sizeRead = ErrorOf([&] { ReadImageSizeByExtension(path); });
    EXPECT_NE(byExtension, "(no error)");
    EXPECT_NE(sizeRead, "(no error)");
    // rfind from position 0 can match only at the very start, so this is a prefix test; the table
    // may leave the end of a codec's message open.
    EXPECT_EQ(byExtension.rfind(dir.Path() + "/" + c.expectedMessageStart, 0), 0u) << byExtension;
    // The same words are asked for, not just a refusal from both.
    EXPECT_EQ(sizeRead, byExtension);
    // The display recognises the format by content: intact data under the
    // wrong extension shows, damaged data does not.
    const std::string byContent = ErrorOf([&] { LoadImageFromFile(path); });
    // Only the name is wrong in these cases, so choosing by content has to succeed where both
    // reads by extension fail.
    if (c.wrongNameOnly)
        EXPECT_EQ(byContent, "(no error)");
    else
        EXPECT_NE(byContent, "(no error)");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return testing::TestName(info.param.name); });

// Oddities that leave every pixel intact are not damage: bytes after the end
// of the image, padding before the end marker.
TEST(JpegDecodeTest, HarmlessOdditiesAreAccepted) {
    TempFolder dir;
    WriteJpeg(dir / "good.jpg", 40, 30);
    const std::string good = ReadWholeFile(dir / "good.jpg");
    const TBitmap32 expected = LoadImageFromFile(dir / "good.jpg");
    WriteWholeFile(dir / "trailing.jpg", good + "trailing bytes after the image");
    // Puts three zero bytes before the last two, which are the end-of-image marker.
    WriteWholeFile(dir / "padded.jpg",
                   good.substr(0, good.size() - 2) + std::string(3, '\0') + good.substr(good.size() - 2));
    for (const char* name : {"trailing.jpg", "padded.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadImageFromFile(dir / name), expected);
        EXPECT_EQ(ReadImageSizeByExtension(dir / name), (ImageSize{40, 30}));
    }
}

// Damage anywhere in a file: no crash, and the index's size read accepts a
// file exactly when the full decode does (a frame the index admits must be
// showable, and one it refuses must really be damaged).
TEST(ImageDecoderTest, SizeReadAndFullDecodeAgreeOnEveryDamagedByte) {
    TempFolder dir;
    WriteJpeg(dir / "base.jpg", 40, 30, {80, false, false});
    WriteJpeg(dir / "base-progressive.jpg", 40, 30, {80, true, false});
    WritePng(dir / "base.png", 40, 30);
    for (const char* base : {"base.jpg", "base-progressive.jpg", "base.png"}) {
        const std::string good = ReadWholeFile(dir / base);
        const std::string path = dir / (std::string("damaged-") + base);
        int refused = 0;
        // Damages one byte at a time, at offsets 0, 7, 14 and so on. Each round starts from a new
        // copy of the good bytes, so damage does not add up.
        for (std::size_t at = 0; at < good.size(); at += 7) {
            std::string bytes = good;
            bytes[at] = char(bytes[at] ^ 0x5A);
            WriteWholeFile(path, bytes);
            const std::string full = ErrorOf([&] { LoadImageByExtension(path); });
            const std::string size = ErrorOf([&] { ReadImageSizeByExtension(path); });
            // Either outcome is fine, since a changed byte may still leave a readable image; only
            // disagreement fails. The messages themselves are not compared here.
            EXPECT_EQ(full == "(no error)", size == "(no error)")
                << base << " byte " << at << ": full \"" << full << "\", size \"" << size << "\"";
            refused += full != "(no error)";
        }
        // Without this the loop would also pass if both reads accepted everything.
        EXPECT_GT(refused, 0) << base;  // the damage was noticed somewhere
    }
}

TEST(ImageDecoderTest, OpenFailuresNameThePathAndTheReason) {
    TempFolder dir;
    const std::string missing = dir / "missing.jpg";
    // The folder is named like a picture so that the functions that go by extension do not refuse
    // it for its name first.
    fs::create_directory(dir / "folder.jpg");
    const std::string folder = dir / "folder.jpg";
    // Wrapped in lambdas to give the three one signature; their different results are dropped, as
    // only the error matters.
    for (const auto& load : std::vector<std::function<void(const std::string&)>>{
             [](const std::string& p) { LoadImageFromFile(p); }, [](const std::string& p) { LoadImageByExtension(p); },
             [](const std::string& p) { ReadImageSizeByExtension(p); }}) {
        EXPECT_EQ(ErrorOf([&] { load(missing); }), missing + ": cannot open: No such file or directory");
        EXPECT_EQ(ErrorOf([&] { load(folder); }), folder + ": cannot open: Is a directory");
    }
}

// Names are the system's bytes: one that is not UTF-8 opens like any other
// and is quoted as it is.
TEST(ImageDecoderTest, FileNamesThatAreNotUtf8AreReadAndNamed) {
    TempFolder dir;
    // The escape ends at E9 because r is not a hexadecimal digit. The byte E9 opens a longer UTF-8
    // sequence that r cannot continue, so the name is invalid as UTF-8.
    const std::string latin1 = dir / "M\xE9ridien.jpg";
    WriteJpeg(latin1, 8, 8);
    EXPECT_EQ(LoadImageFromFile(latin1).Width(), 8);
    EXPECT_EQ(ReadImageSizeByExtension(latin1), (ImageSize{8, 8}));
    const std::string cut = dir / "cut-\xFF.jpg";
    // Cut to 100 bytes, so that the unusual name also has to come back unchanged inside a
    // decoder's message.
    WriteWholeFile(cut, ReadWholeFile(latin1).substr(0, 100));
    EXPECT_EQ(ErrorOf([&] { LoadImageFromFile(cut); }), cut + ": the file is cut short (Premature end of JPEG file)");
}

// Files whose name and content disagree, read both ways: the display goes by content, the index by
// name.
TEST(ImageDecoderTest, ContentDecidesForTheDisplayAndTheExtensionForTheIndex) {
    TempFolder dir;
    WriteJpeg(dir / "photo.png", 20, 10);
    WritePng(dir / "drawing.jpg", 30, 15);
    WriteWholeFile(dir / "notes.jpg", "just some text, not a picture");
    WriteJpeg(dir / "upper.JPEG", 8, 9);
    WriteJpeg(dir / "photo.bmp", 8, 9);

    EXPECT_EQ(LoadImageFromFile(dir / "photo.png").Width(), 20);
    EXPECT_EQ(LoadImageFromFile(dir / "drawing.jpg").Width(), 30);
    EXPECT_EQ(ErrorOf([&] { LoadImageFromFile(dir / "notes.jpg"); }), "Unknown image format");
    // The extension is matched without regard to case, and .jpeg counts as well as .jpg.
    EXPECT_EQ(ReadImageSizeByExtension(dir / "upper.JPEG"), (ImageSize{8, 9}));
    // The content is a good JPEG, yet the name alone is enough for a refusal here.
    EXPECT_EQ(ErrorOf([&] { ReadImageSizeByExtension(dir / "photo.bmp"); }), "Unknown picture file extension (.bmp)");
    EXPECT_EQ(ErrorOf([&] { LoadImageByExtension(dir / "photo.bmp"); }), "Unknown picture file extension (.bmp)");
    // The extension sends this text to the JPEG reader, so the complaint is that reader's and not
    // "Unknown image format" as above.
    EXPECT_NE(ErrorOf([&] { ReadImageSizeByExtension(dir / "notes.jpg"); }).find("Not a JPEG file"), std::string::npos);
}

}  // namespace
}  // namespace quorvale
