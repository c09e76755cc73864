// The SER header: every field where the format puts it, and what makes a
// header no capture's.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/TestAids.h"
#include "ser/SerHeader.h"

namespace quorvale {
namespace {

using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TestName;

// The length comes from size(), not from a terminating NUL, so zero bytes inside a header and
// input cut short both reach the parser as they are.
SerHeader Parse(const std::string& bytes) {
    return ParseSerHeader(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// The fields hold different values, so two that were swapped or read at the wrong offset would
// show. The geometry list runs width, height, depth, colour id, byte order, frame count.
TEST(SerHeaderTest, ReadsEveryFieldAtItsOffset) {
    SerHeaderFields f{640, 480, 12, 9, 1, 2500};
    f.luId = 7;
    f.observer = "Ann  ";                         // trailing spaces go
    // The length 7 must be given, or the string would end at its first NUL. The two NULs at the
    // end are padding and go, which leaves the 5 bytes expected below.
    f.instrument = std::string("ASI\0x\0\0", 7);  // a NUL inside stays
    f.telescope = std::string(40, 'T');           // all 40 bytes
    f.startLocal = 638454339361230000;
    // A negative count shows that the time is read as a signed 64-bit number.
    f.startUtc = -5;
    const SerHeader h = Parse(SerBytes(f, "frames follow"));
    EXPECT_TRUE(h.Signature);
    EXPECT_TRUE(h.Complete());
    EXPECT_EQ(h.LuId, 7);
    EXPECT_EQ(h.ColourId, 9);
    EXPECT_EQ(h.ByteOrder, 1);
    EXPECT_TRUE(h.BigEndian());
    EXPECT_EQ(h.Width, 640);
    EXPECT_EQ(h.Height, 480);
    EXPECT_EQ(h.PixelDepth, 12);
    EXPECT_EQ(h.FrameCount, 2500);
    EXPECT_EQ(h.Observer, "Ann");
    EXPECT_EQ(h.Instrument, std::string("ASI\0x", 5));
    EXPECT_EQ(h.Telescope, std::string(40, 'T'));
    EXPECT_EQ(h.StartLocal, 638454339361230000);
    EXPECT_EQ(h.StartUtc, -5);
    EXPECT_EQ(h.Colour(), SerColour::BayerGrbg);
    // A depth of 12 bits needs two bytes, so a frame takes 640 x 480 x 2 = 614,400 bytes.
    EXPECT_EQ(h.BytesPerSample(), 2);
    EXPECT_EQ(h.FrameBytes(), 640u * 480u * 2u);
    // Frames count from 0 after the 178-byte header: frame 3 starts at 178 + 3 x 614,400 =
    // 1,843,378.
    EXPECT_EQ(h.FrameOffset(3), 178u + 3u * 640u * 480u * 2u);
    // The trailer follows the declared 2500 frames; the offset comes from the header alone, since
    // these bytes hold no such frames.
    EXPECT_EQ(h.TrailerOffset(), 178u + 2500u * 640u * 480u * 2u);
}

TEST(SerHeaderTest, AShortFileLeavesTheMissingFieldsZero) {
    // The cut at 30 falls exactly between width, bytes 26 to 29, and height.
    const SerHeader h = Parse(SerBytes({640, 480, 8}).substr(0, 30));
    EXPECT_TRUE(h.Signature);
    EXPECT_FALSE(h.Complete());
    EXPECT_EQ(h.BytesRead, 30u);
    EXPECT_EQ(h.Width, 640);
    EXPECT_EQ(h.Height, 0);  // bytes 30 to 33 are missing
    // A mere beginning of the signature is not enough.
    EXPECT_EQ(Parse("LUCAM").Signature, false);
}

TEST(SerHeaderTest, OffsetsThatNoFileCanReachAreNone) {
    const SerHeader h = Parse(SerBytes({std::numeric_limits<std::int32_t>::max(), 3, 16, 100}));
    // 2^31 x 3 pixels x 6 bytes fits; frame 2^31 - 1 lies past 2^63.
    EXPECT_TRUE(h.FrameBytes());
    // The product is about 8.3 x 10^19, past even an unsigned 64-bit number, so it has to be
    // caught before it wraps into an offset that looks real.
    EXPECT_FALSE(h.FrameOffset(std::numeric_limits<std::int32_t>::max()));
    // A width of 0 gives no frame size at all, rather than a size of 0.
    EXPECT_FALSE(Parse(SerBytes({0, 480, 8})).FrameBytes());
    EXPECT_FALSE(h.FrameOffset(-1));
}

struct ColourCase {
    std::int32_t id;
    SerColour colour;
    const char* name;
    int samplesPerPixel;
};

class SerColourTest : public ::testing::TestWithParam<ColourCase> {};

// The colour id alone decides all three answers; the 4 x 4 geometry stays the same throughout.
TEST_P(SerColourTest, NamesAndLayout) {
    const ColourCase& c = GetParam();
    const SerHeader h = Parse(SerBytes({4, 4, 8, c.id}));
    EXPECT_EQ(h.Colour(), c.colour);
    EXPECT_EQ(h.ColourName(), c.name);
    EXPECT_EQ(h.SamplesPerPixel(), c.samplesPerPixel);
}

// Ids outside the known set, here 16 and -3, are treated as mono with one sample, but their name
// keeps the number: "unknown-" and "-3" make "unknown--3". Only 100 and 101 store three samples
// per pixel; a Bayer pixel stores one.
INSTANTIATE_TEST_SUITE_P(
    Ids, SerColourTest,
    ::testing::Values(ColourCase{0, SerColour::Mono, "mono", 1}, ColourCase{8, SerColour::BayerRggb, "bayer-rggb", 1},
                      ColourCase{9, SerColour::BayerGrbg, "bayer-grbg", 1},
                      ColourCase{10, SerColour::BayerGbrg, "bayer-gbrg", 1},
                      ColourCase{11, SerColour::BayerBggr, "bayer-bggr", 1},
                      ColourCase{16, SerColour::Mono, "unknown-16", 1}, ColourCase{100, SerColour::Rgb, "rgb", 3},
                      ColourCase{101, SerColour::Bgr, "bgr", 3}, ColourCase{-3, SerColour::Mono, "unknown--3", 1}),
    [](const auto& info) { return TestName(info.param.name); });

struct ProblemCase {
    const char* name;
    std::string bytes;
    // Empty when the header is acceptable.
    std::optional<std::string> problem;
};

class SerHeaderProblemTest : public ::testing::TestWithParam<ProblemCase> {};

// The whole message is compared, so a change of its wording has to be made in the cases too.
TEST_P(SerHeaderProblemTest, SaysWhatIsWrong) {
    EXPECT_EQ(SerHeaderProblem(Parse(GetParam().bytes)), GetParam().problem);
}

// The signature is judged before the length: "java-object" is also far shorter than a header, yet
// it is reported as not a SER file. The geometry comes last, with one message that gives all three
// values whichever is wrong. A declared count of 0 frames is no problem.
INSTANTIATE_TEST_SUITE_P(
    Headers, SerHeaderProblemTest,
    ::testing::Values(
        ProblemCase{"valid", SerBytes({640, 480, 16}), std::nullopt},
        ProblemCase{"depth-1", SerBytes({1, 1, 1}), std::nullopt},
        ProblemCase{"no-frames-declared", SerBytes({1, 1, 8, 0, 0, 0}), std::nullopt},
        ProblemCase{"java-object", "\xAC\xED\x00\x05sr", "not a SER file (it does not start with \"LUCAM-RECORDER\")"},
        ProblemCase{"cut-in-header", SerBytes({640, 480, 8}).substr(0, 100),
                    "not a complete SER file (its header ends after 100 of 178 bytes)"},
        ProblemCase{"zero-width", SerBytes({0, 480, 8}),
                    "invalid SER header: width 0, height 480, pixel depth 8 (width and height must be at least 1, "
                    "the depth 1 to 16)"},
        ProblemCase{"negative-height", SerBytes({640, -1, 8}),
                    "invalid SER header: width 640, height -1, pixel depth 8 (width and height must be at least 1, "
                    "the depth 1 to 16)"},
        ProblemCase{"depth-17", SerBytes({4, 4, 17}),
                    "invalid SER header: width 4, height 4, pixel depth 17 (width and height must be at least 1, "
                    "the depth 1 to 16)"}),
    [](const auto& info) { return TestName(info.param.name); });

}  // namespace
}  // namespace quorvale
