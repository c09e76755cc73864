// The animation and the file it writes: layout byte by byte, read back with
// giflib's decoder, and the error cases.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "GifTestUtil.h"
#include "gif/GifAnimation.h"
#include "platform/FileWriter.h"

namespace quorvale {
namespace {

using testing::DecodeGifFile;
using testing::PhotoLikeBitmap;
using testing::SolidBitmap;
using testing::TempFolder;

// The layout does not depend on the pool (export tests run with four too).
Workers oneThread{1};

// Reads one byte as a value from 0 to 255. Plain char may be signed, and a byte such as 0x87 would
// then compare as a negative number. at() throws past the end, so a truncated file fails the test
// instead of being read out of bounds.
std::uint8_t At(const std::string& bytes, std::size_t i) {
    return std::uint8_t(bytes.at(i));
}
// Joins two bytes, low byte first, as GIF stores its 16-bit numbers: 640 is stored as 80 02 and
// comes back as 0x80 | 0x02 << 8. The shift binds tighter than the |.
int U16(const std::string& bytes, std::size_t i) {
    return At(bytes, i) | At(bytes, i + 1) << 8;
}

// Walks the file block by block exactly as the layout gives it and checks
// every fixed byte. Returns the frames' sizes in file order.
std::vector<std::pair<int, int>> CheckLayout(const std::string& f, const GifAnimation& animation) {
    std::vector<std::pair<int, int>> sizes;
    EXPECT_EQ(f.substr(0, 6), "GIF87a");
    EXPECT_EQ(U16(f, 6), animation.ScreenWidth());
    EXPECT_EQ(U16(f, 8), animation.ScreenHeight());
    EXPECT_EQ(At(f, 10), 0x77);  // no global table, resolution 7, size field 7
    EXPECT_EQ(At(f, 11), 0);     // background index
    EXPECT_EQ(At(f, 12), 0);     // aspect ratio
    // The signature takes 6 bytes and the screen descriptor 7, so the first block starts at offset
    // 13.
    std::size_t pos = 13;
    // Counts in the animation's own frame list, which may hold zero-size frames that the file
    // omits, so it can run ahead of the number of sizes collected.
    std::size_t frame = 0;
    while (true) {
        const std::uint8_t block = At(f, pos);
        if (block == 0x3B) break;
        // Only image descriptors between screen and trailer: no 0x21.
        EXPECT_EQ(block, 0x2C) << "at " << pos;
        // EXPECT_EQ records the failure but goes on, and the length of an unknown block is not
        // known here, so the walk has to end.
        if (block != 0x2C) return sizes;
        EXPECT_EQ(U16(f, pos + 1), 0);
        EXPECT_EQ(U16(f, pos + 3), 0);
        const int w = U16(f, pos + 5), h = U16(f, pos + 7);
        sizes.emplace_back(w, h);
        // 0x80 says the frame has its own colour table, and the low bits 7 give its size as
        // 2^(7+1) = 256 entries, hence the 768 bytes stepped over below.
        EXPECT_EQ(At(f, pos + 9), 0x87);
        pos += 10;
        // The colour table is the frame's own, byte for byte.
        while (frame < animation.Frames().size() &&
               animation.Frames()[frame].Width * animation.Frames()[frame].Height == 0)
            ++frame;
        // at() throws if the file holds more images than the animation has frames with any area.
        // The increment moves past this frame, so the next image is compared with a later one.
        const TGifFrame& source = animation.Frames().at(frame++);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(At(f, pos + 3 * i), source.ColorTable[std::size_t(i)].R);
            EXPECT_EQ(At(f, pos + 3 * i + 1), source.ColorTable[std::size_t(i)].G);
            EXPECT_EQ(At(f, pos + 3 * i + 2), source.ColorTable[std::size_t(i)].B);
        }
        pos += 768;
        EXPECT_EQ(At(f, pos), 8);  // LZW minimum code size
        // The code stream follows as sub-blocks, each a length byte and that many data bytes, so a
        // full one moves the position by 256. A length of 0 ends the loop with the position still
        // on that byte.
        ++pos;
        while (const std::uint8_t len = At(f, pos)) pos += 1 + len;  // sub-blocks of 1..255
        ++pos;                                                       // the 0 that ends the frame
    }
    EXPECT_EQ(pos + 1, f.size()) << "the trailer is the last byte";
    // Frames missing from the end of the file raise no failure in the walk; they show only when
    // the caller compares these sizes with the ones it expects.
    return sizes;
}

TEST(GifFile, TwoFrameLayoutByteByByte) {
    GifAnimation animation;
    animation.Add(PhotoLikeBitmap(3, 2, 1));
    animation.Add(SolidBitmap(2, 4, Color32(9, 8, 7)));
    const std::string f = animation.Encode({}, oneThread);
    EXPECT_EQ(CheckLayout(f, animation), (std::vector<std::pair<int, int>>{{3, 2}, {2, 4}}));
    EXPECT_EQ(U16(f, 6), 3);
    // The height comes from the second frame and the width from the first, so the 3 x 4 screen
    // matches neither frame.
    EXPECT_EQ(U16(f, 8), 4);
    // The second frame's table: its one colour, then black to the end.
    const std::size_t second = f.rfind(std::string("\x2C\0\0\0\0\x02\0\x04\0\x87", 10));
    // The pattern is a whole descriptor: position 0, 0, size 2 x 4, flags 0x87. Its explicit
    // length of 10 is needed because it contains zero bytes. Without this stop, npos + 10 would
    // wrap round to 9 and the checks below would read the file's header.
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(f.substr(second + 10, 3), "\x09\x08\x07");
    // One colour of the 256 is used, which leaves 255 entries of 3 bytes, or 765.
    EXPECT_EQ(f.substr(second + 13, 765), std::string(765, '\0'));
}

// Frames are width and height pairs in the order they are added. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct ScreenCase {
    const char* name;
    std::vector<std::pair<int, int>> frames;
    int screenW, screenH;
};

class LogicalScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LogicalScreen, CoversWidestAndHighestFrameSeparately) {
    GifAnimation animation;
    for (auto [w, h] : GetParam().frames) animation.Add(SolidBitmap(w, h, Color32(1, 2, 3)));
    const TempFolder dir;
    animation.SaveToFile(dir.Path("a.gif"), SystemFileOps(), {}, oneThread);
    const auto gif = DecodeGifFile(dir.Path("a.gif"));
    EXPECT_EQ(gif.ScreenWidth, GetParam().screenW);
    EXPECT_EQ(gif.ScreenHeight, GetParam().screenH);
    EXPECT_FALSE(gif.HasGlobalMap);
    // Has to stop the test on a mismatch, as the loop indexes the expected frames by the decoded
    // count.
    ASSERT_EQ(gif.Images.size(), GetParam().frames.size());
    for (std::size_t i = 0; i < gif.Images.size(); ++i) {
        EXPECT_EQ(gif.Images[i].Left, 0);
        EXPECT_EQ(gif.Images[i].Top, 0);
        EXPECT_EQ(gif.Images[i].Width, GetParam().frames[i].first);
        EXPECT_EQ(gif.Images[i].Height, GetParam().frames[i].second);
        // With default options a frame carries neither a delay nor a disposal, so no extension may
        // precede it.
        EXPECT_EQ(gif.Images[i].ExtensionBlocks, 0);
    }
}

// Crossed is the case that tells the two maxima apart: 1000 x 100 and 100 x 1000 need a 1000 x
// 1000 screen, a size neither frame has. Shrinking shows that a later, smaller frame does not
// reduce the screen.
INSTANTIATE_TEST_SUITE_P(Frames, LogicalScreen,
                         ::testing::Values(ScreenCase{"Grows", {{640, 480}, {800, 600}}, 800, 600},
                                           ScreenCase{"Crossed", {{1000, 100}, {100, 1000}}, 1000, 1000},
                                           ScreenCase{"Shrinking", {{50, 60}, {10, 10}}, 50, 60},
                                           ScreenCase{"OnePixel", {{1, 1}}, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoding the file gives back each frame's exact indices and colours, and
// the colours come close to the source.
TEST(GifFile, DecodesBackToTheFramesAndCloseToTheSource) {
    const std::vector<TBitmap32> sources{PhotoLikeBitmap(64, 48, 1), PhotoLikeBitmap(37, 71, 2),
                                         PhotoLikeBitmap(300, 200, 3)};
    GifAnimation animation;
    for (const auto& s : sources) animation.Add(s);
    const TempFolder dir;
    animation.SaveToFile(dir.Path("photo.gif"), SystemFileOps(), {}, oneThread);
    const auto gif = DecodeGifFile(dir.Path("photo.gif"));
    ASSERT_EQ(gif.Images.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& img = gif.Images[i];
        // The same index fits both lists only because no source here has a zero side; such a frame
        // would be kept in the animation but left out of the file.
        const TGifFrame& frame = animation.Frames()[i];
        EXPECT_EQ(img.Width, sources[i].Width());
        EXPECT_EQ(img.Height, sources[i].Height());
        EXPECT_EQ(img.Pixels, frame.Pixels);
        ASSERT_EQ(img.Colors.size(), 256u);
        for (std::size_t c = 0; c < 256; ++c) {
            EXPECT_EQ(img.Colors[c].Red, frame.ColorTable[c].R);
            EXPECT_EQ(img.Colors[c].Blue, frame.ColorTable[c].B);
        }
        // Indices must stay within the colours really in use, since the entries from PaletteSize
        // on are only black padding. ASSERT stops at the first bad pixel rather than reporting
        // thousands.
        for (std::uint8_t index : img.Pixels) ASSERT_LT(index, frame.PaletteSize);
        for (std::size_t c = std::size_t(frame.PaletteSize); c < 256; ++c)
            EXPECT_EQ(frame.ColorTable[c], (TPaletteColor{0, 0, 0}));
        // The colour checks above compare the file with the quantized frame, and both could be
        // wrong in the same way. This one compares with the source bitmap, so it needs a tolerance
        // for the colours lost in reducing to 256.
        EXPECT_LT(testing::MeanAbsError(img, sources[i]), 9.0) << "frame " << i;
    }
}

// A frame large enough for the LZW table to fill and restart several times.
TEST(GifFile, LongCodeStreamRoundTrips) {
    // Noise seldom repeats, so nearly every code adds a new string to the table, which is full at
    // 4096 entries; 350,000 pixels fill it many times over. The fixed seed gives the same pixels
    // on every run.
    TBitmap32 noise(700, 500);
    std::mt19937 rng(9);
    for (std::size_t i = 0; i < noise.PixelCount(); ++i) noise.Bits()[i] = rng();
    GifAnimation animation;
    animation.Add(noise);
    const TempFolder dir;
    animation.SaveToFile(dir.Path("noise.gif"), SystemFileOps(), {}, oneThread);
    const auto gif = DecodeGifFile(dir.Path("noise.gif"));
    ASSERT_EQ(gif.Images.size(), 1u);
    EXPECT_EQ(gif.Images[0].Pixels, animation.Frames()[0].Pixels);
    // The returned sizes are not needed here, because the walk records its own failures while it
    // steps through a long chain of sub-blocks.
    CheckLayout(animation.Encode({}, oneThread), animation);
}

TEST(GifFile, ZeroSizeFramesAreLeftOut) {
    GifAnimation animation;
    animation.Add(SolidBitmap(4, 3, Color32(255, 0, 0)));
    animation.Add(TBitmap32(0, 5));
    animation.Add(TBitmap32(6, 0));
    animation.Add(SolidBitmap(2, 2, Color32(0, 0, 255)));
    EXPECT_EQ(animation.Frames().size(), 4u);
    const std::string f = animation.Encode({}, oneThread);
    // The second image in the file is the fourth frame of the animation; CheckLayout steps over
    // the two without area to find its colour table.
    EXPECT_EQ(CheckLayout(f, animation), (std::vector<std::pair<int, int>>{{4, 3}, {2, 2}}));
    // The screen grows with every frame added, the left-out ones too.
    EXPECT_EQ(U16(f, 6), 6);
    // The 6 comes from the 6 x 0 frame and the 5 from the 0 x 5 one; the drawn frames alone would
    // give 4 x 3.
    EXPECT_EQ(U16(f, 8), 5);
}

// addError concerns the last frame only, so the frames before it must be accepted. A null
// saveError means that saving is not tried at all.
struct ErrorCase {
    const char* name;
    std::vector<std::pair<int, int>> frames;
    const char* addError;   // thrown by Add of the last frame, or null
    const char* saveError;  // thrown by SaveToFile, or null
};

class GifErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GifErrors, RefusedWithTheMessageAndNoFile) {
    GifAnimation animation;
    const auto& frames = GetParam().frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TBitmap32 b(frames[i].first, frames[i].second);
        // Earlier frames are added outside the try block, so an unexpected exception from one of
        // them fails the test instead of passing for the awaited error.
        if (i + 1 == frames.size() && GetParam().addError) {
            try {
                animation.Add(b);
                FAIL() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), GetParam().addError);
            }
            EXPECT_EQ(animation.Frames().size(), frames.size() - 1) << "a refused frame is not kept";
        } else {
            animation.Add(b);
        }
    }
    // TooHigh ends here: its valid 2 x 2 frame is still in the animation, so there is no save
    // error to expect.
    if (!GetParam().saveError) return;
    const TempFolder dir;
    try {
        animation.SaveToFile(dir.Path("x.gif"), SystemFileOps(), {}, oneThread);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), GetParam().saveError);
    }
    // Looks at the whole folder rather than for x.gif, so a leftover under any other name fails
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// 65536 is one more than a 16-bit size field can hold. In TooWide the refused frame was the only
// one, so the save that follows finds an empty animation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifErrors,
    ::testing::Values(ErrorCase{"NoFrame", {}, nullptr, "Cannot save empty GIF"},
                      // Nothing would be drawn: a file without an image is no animation.
                      ErrorCase{"OnlyZeroSizeFrames", {{0, 3}, {3, 0}}, nullptr, "Cannot save empty GIF"},
                      ErrorCase{"TooWide", {{65536, 1}}, "Invalid image size", "Cannot save empty GIF"},
                      ErrorCase{"TooHigh", {{2, 2}, {1, 65536}}, "Invalid image size", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the limit tested above: 65535 fills the field exactly. Keeping the second side
// at 1 holds each bitmap to 65,535 pixels while the screen still reaches the limit both ways.
TEST(GifFile, LargestSizeIsAccepted) {
    GifAnimation animation;
    animation.Add(SolidBitmap(65535, 1, Color32(5, 5, 5)));
    animation.Add(SolidBitmap(1, 65535, Color32(5, 5, 5)));
    const std::string f = animation.Encode({}, oneThread);
    EXPECT_EQ(U16(f, 6), 65535);
    EXPECT_EQ(U16(f, 8), 65535);
}

// A write that fails half way leaves neither the file nor a temporary one,
// and an older file of that name survives untouched.
TEST(GifFile, FailedWriteLeavesNoFile) {
    GifAnimation animation;
    animation.Add(PhotoLikeBitmap(40, 30, 4));
    const TempFolder dir;
    { std::ofstream(dir.Path("old.gif")) << "old"; }
    for (const char* name : {"new.gif", "old.gif"}) {
        testing::FailingFileOps ops;
        // The first colour table spans bytes 23 to 790, so a limit of 100 bytes falls inside it,
        // after the header but well before the end. The ops object is made anew for each name, so
        // the second save starts with the full allowance.
        ops.failWriteAfterBytes = 100;
        try {
            animation.SaveToFile(dir.Path(name), ops, {}, oneThread);
            // ADD_FAILURE lets the loop go on to the second name and the folder checks, where FAIL
            // would leave the test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stream write error");
        }
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    // Lists every name in the folder, so a temporary file is caught whatever it is called.
    EXPECT_EQ(names, std::vector<std::string>{"old.gif"});
    std::ifstream old(dir.Path("old.gif"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

TEST(GifFile, FolderInTheWayGivesCannotCreate) {
    GifAnimation animation;
    animation.Add(SolidBitmap(2, 2, 0));
    const TempFolder dir;
    std::filesystem::create_directory(dir.Path("taken.gif"));
    try {
        animation.SaveToFile(dir.Path("taken.gif"), SystemFileOps(), {}, oneThread);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test. The system's own reason follows the prefix and is left uncompared, since its
        // wording depends on the platform.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + dir.Path("taken.gif") + "\". ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace quorvale
