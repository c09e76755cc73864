// A new SER file from a capture's header: only width, height and frame count
// change; frames and trailer follow as given; the name is never one taken.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "ser/SerHeader.h"
#include "ser/SerWriter.h"

namespace quorvale {
namespace {

using testing::FailingFileOps;
using testing::ReadWholeFile;
using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TempFolder;
using testing::TrailerBytes;

// A header whose every byte says something: texts filled to the last byte,
// the unused bits of the fields set, a byte-order field of neither 0 nor 1.
std::string BusyHeader() {
    // The observer and telescope texts fill their 40 bytes with no terminator, and bytes outside
    // ASCII must come through untouched, so a copy that trims, terminates or re-encodes a text
    // shows up in the byte comparison.
    SerHeaderFields h;
    h.width = 640;
    h.height = 480;
    h.depth = 12;
    h.colorId = 9;
    h.byteOrder = 0x01020304;
    h.frameCount = 2400;
    h.luId = -7;
    h.observer = std::string(40, 'o');
    h.instrument = "ZWO ASI224MC \xC3\xA9\x01";
    h.telescope = std::string(39, 't') + '\xFF';
    h.startLocal = 0x0123456789ABCDEF;
    h.startUtc = -2;
    return SerBytes(h);
}

// A view, not a copy: the string must outlive every use of the span. A temporary passed straight
// into a call lives until that full expression ends.
std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(SerWriter, TheHeaderChangesOnlyWidthHeightAndFrameCount) {
    const std::string source = BusyHeader();
    const std::string derived = DerivedSerHeader(Bytes(source), 300, 200, 17);
    ASSERT_EQ(derived.size(), 178u);
    // The expectation is the source itself with three four-byte fields patched at offsets 26, 30
    // and 38, so a change to any other of the 178 bytes fails the comparison.
    std::string expected = source;
    testing::PutInt32(expected, 26, 300);
    testing::PutInt32(expected, 30, 200);
    testing::PutInt32(expected, 38, 17);
    EXPECT_EQ(derived, expected);
    // Reading the header back shows that the odd byte-order value and the negative time are kept
    // as they were, not normalised.
    const SerHeader header = ParseSerHeader(Bytes(derived));
    EXPECT_EQ(header.Width, 300);
    EXPECT_EQ(header.Height, 200);
    EXPECT_EQ(header.FrameCount, 17);
    EXPECT_EQ(header.ByteOrder, 0x01020304);
    EXPECT_EQ(header.StartUtc, -2);
}

TEST(SerWriter, TheSeriesNumbersBeforeTheExtension) {
    // Number 0 stands for the plain name; brackets appear from 1 on.
    EXPECT_EQ(SeriesName("/n/best/Jupiter.ser", 0), "/n/best/Jupiter.ser");
    EXPECT_EQ(SeriesName("/n/best/Jupiter.ser", 1), "/n/best/Jupiter[1].ser");
    // Only the last dot starts the extension, and its case is kept.
    EXPECT_EQ(SeriesName("/n/best/a.b.SER", 12), "/n/best/a.b[12].SER");
    // The dot in the folder's name must not count as an extension, so here the number goes at the
    // very end.
    EXPECT_EQ(SeriesName("/n.d/best/capture", 2), "/n.d/best/capture[2]");
    EXPECT_EQ(SeriesName("c.ser", 3), "c[3].ser");
}

class SerWriterFile : public ::testing::Test {
protected:
    // 16-bit RGB frames of 3 x 2 pixels: 36 bytes each.
    SerHeader Rgb16() const {
        // These two fields give the frame layout: 3 x 2 pixels x 3 channels x 2 bytes = 36. The
        // header bytes written come from the source capture instead, although that one declares
        // depth 12 and colour 9.
        SerHeader h;
        h.ColourId = 100;
        h.PixelDepth = 16;
        return h;
    }
    TempFolder folder;
};

TEST_F(SerWriterFile, FramesThenTheTrailerUnderTheFirstFreeName) {
    const std::string source = BusyHeader();
    // Maps an attempt number to a candidate name; the writer's Finish picks the first one that is
    // free.
    const auto nameOf = [&](long long k) { return SeriesName(folder / "out.ser", k); };
    const std::string frameA(36, 'a'), frameB(36, 'b');
    const std::vector<std::int64_t> stamps = {638'000'000'000'000'002, -1};

    std::string first, second;
    // Both passes write the same content. The second finds out.ser taken by the first and has to
    // move on to out[1].ser without touching it.
    for (std::string* written : {&first, &second}) {
        SerFileWriter writer(NewFileIn{folder.Path(), folder / "out.ser"}, Rgb16(), Bytes(source), 3, 2, 2, true);
        EXPECT_EQ(writer.FrameBytes(), 36u);
        writer.AddFrame(Bytes(frameA));
        writer.AddFrame(Bytes(frameB));
        *written = writer.Finish(stamps, nameOf);
    }
    EXPECT_EQ(first, folder / "out.ser");
    EXPECT_EQ(second, folder / "out[1].ser");
    // The number goes into the name alone, so both files must hold identical bytes.
    const std::string expected = DerivedSerHeader(Bytes(source), 3, 2, 2) + frameA + frameB + TrailerBytes(stamps);
    EXPECT_EQ(ReadWholeFile(first), expected);
    EXPECT_EQ(ReadWholeFile(second), expected);
}

TEST_F(SerWriterFile, WithoutATrailerTheFileEndsWithTheLastFrame) {
    const std::string source = BusyHeader();
    // With the trailer switched off, Finish gets an empty list of stamps, and the file is 178 + 36
    // = 214 bytes long.
    SerFileWriter writer(NewFileIn{folder.Path(), folder / "out.ser"}, Rgb16(), Bytes(source), 3, 2, 1, false);
    writer.AddFrame(Bytes(std::string(36, 'x')));
    EXPECT_EQ(ReadWholeFile(writer.Finish({}, [&](long long k) { return SeriesName(folder / "out.ser", k); })),
              DerivedSerHeader(Bytes(source), 3, 2, 1) + std::string(36, 'x'));
}

TEST_F(SerWriterFile, AMistakeOfTheCallerOrAFullDiskLeavesNoFile) {
    const std::string source = BusyHeader();
    const auto nameOf = [&](long long k) { return SeriesName(folder / "out.ser", k); };
    {
        // Each refused call must leave the writer as it was: after the 35-byte frame is rejected,
        // two full frames still fit the declared count of 2. Finish is refused first for a missing
        // frame, then for one stamp against two frames. The block then ends without a successful
        // Finish, and the destructor has to leave nothing behind.
        SerFileWriter writer(NewFileIn{folder.Path(), folder / "out.ser"}, Rgb16(), Bytes(source), 3, 2, 2, true);
        EXPECT_THROW(writer.AddFrame(Bytes(std::string(35, 'x'))), std::logic_error);
        writer.AddFrame(Bytes(std::string(36, 'x')));
        EXPECT_THROW(writer.Finish(std::vector<std::int64_t>{1, 2}, nameOf), std::logic_error);
        writer.AddFrame(Bytes(std::string(36, 'x')));
        EXPECT_THROW(writer.AddFrame(Bytes(std::string(36, 'x'))), std::logic_error);
        EXPECT_THROW(writer.Finish(std::vector<std::int64_t>{1}, nameOf), std::logic_error);
    }
    // Declared outside the try block so that it outlives the writer, which is destroyed while the
    // exception unwinds.
    FailingFileOps full;
    // The 178-byte header fits and leaves 22 bytes, too few for a frame of 36.
    full.failWriteAfterBytes = 200;
    try {
        SerFileWriter writer(NewFileIn{folder.Path(), folder / "out.ser"}, Rgb16(), Bytes(source), 3, 2, 2, false,
                             full);
        writer.AddFrame(Bytes(std::string(36, 'x')));
        FAIL() << "the frame does not fit after the header";
    } catch (const FileWriteError& error) {
        // The error names the file the caller asked for.
        EXPECT_EQ(error.Path(), folder / "out.ser");
        EXPECT_EQ(error.Reason(), "No space left on device");
    }
    // Covers both the refused calls and the full disk: neither may leave a finished or a partial
    // file.
    EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace quorvale
