// The conversion run as an engine: what it asks of its caller and in which
// order, and what commands nested in its pump do to it.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../support/ChildPeakMemory.h"
#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/JpegEncoder.h"
#include "ser/ConversionRun.h"
#include "ser/SerCapture.h"
#include "ser/SmoothingFilter.h"

namespace quorvale::testing {
namespace {

const std::string kDegree = "\xC2\xB0";

// A 4 x 4 8-bit frame: a checkerboard of `low` and `high`, which smoothing
// changes visibly.
std::string Checkerboard(unsigned low, unsigned high) {
    std::string frame;
    for (int i = 0; i < 16; ++i) frame += char(((i / 4 + i % 4) % 2) ? high : low);
    return frame;
}

TBitmap32 GrayBitmap(const std::string& frame) {
    TBitmap32 b(4, 4);
    for (int i = 0; i < 16; ++i) {
        const auto v = std::uint8_t(frame[std::size_t(i)]);
        b.Bits()[i] = Color32(v, v, v, 0);
    }
    return b;
}

// Records every call as a line of text; `onPump` acts between files.
class RecordingHooks : public ConversionHooks {
public:
    std::vector<std::string> events;
    std::vector<std::string> logLines;
    bool denoise = false;
    PreviewPixels pixels = PreviewPixels::Gray;
    bool active = false;
    std::function<void(int pumpNumber)> onPump;

    void Log(const std::string& line) override {
        logLines.push_back(line);
        events.push_back("log " + line);
    }
    bool Denoise() override { return denoise; }
    PreviewPixels Pixels() override { return pixels; }
    void ProgressRange(int maximum) override { events.push_back("range " + std::to_string(maximum)); }
    void ProgressPosition(int position) override { events.push_back("position " + std::to_string(position)); }
    void RunStarted() override { active = true; }
    bool Pump() override {
        ++pumps_;
        events.push_back("pump");
        if (onPump) onPump(pumps_);
        return active;
    }
    void ShowCompletion(const std::string& text) override { events.push_back("box " + text); }
    void SaveMemo(const std::string& dir) override { events.push_back("memo " + dir); }

private:
    int pumps_ = 0;
};

class ConversionRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    void WriteSer(const std::string& dir, const std::string& name, const std::string& frame,
                  std::time_t when = LocalTime(12, 0, 0)) {
        const std::string path = dir + "/" + name;
        WriteWholeFile(path, SerBytes({4, 4, 8}, frame));
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    void WriteSer(const std::string& name, const std::string& frame) { WriteSer(folder.Path(), name, frame); }

    std::string Preview(const std::string& dir, const std::string& number) const {
        return dir + "/SER-Time=120000-N" + kDegree + number + ".jpg";
    }
    std::vector<std::string> Previews(const std::string& dir) const {
        std::vector<std::string> names = ListFolder(dir);
        std::erase_if(names, [](const std::string& n) { return n.rfind("SER-Time=", 0) != 0; });
        return names;
    }

    void Run(const std::string& dir) { RunConversion(dir, geometry, hooks, SystemFileOps(), workers); }

    Workers workers{GetParam()};
    TempFolder folder;
    SerGeometryMemory geometry;
    RecordingHooks hooks;
};

TEST_P(ConversionRunTest, AsksForEverythingInTheRunsOrder) {
    WriteSer("a.ser", Checkerboard(10, 200));
    WriteWholeFile(folder.Path("bad.ser"), SerBytes({-5, 480, 8}));
    WriteSer("c.ser", Checkerboard(90, 30));
    hooks.denoise = true;
    Run(folder.Path());

    const std::string dir = folder.Path();
    EXPECT_EQ(hooks.events, (std::vector<std::string>{
                                "log ✨ Applying image processing...",
                                "range 3",
                                "log Processing SER file: " + dir + "/a.ser",
                                "log Detected Width: 4 | Height: 4 | Pixel Depth: 8",
                                "position 1",
                                "pump",
                                "log Processing SER file: " + dir + "/bad.ser",
                                "log Detected Width: -5 | Height: 480 | Pixel Depth: 8",
                                "log ERROR: Invalid SER file - Skipping!",
                                "position 2",
                                "pump",
                                "log Processing SER file: " + dir + "/c.ser",
                                "log Detected Width: 4 | Height: 4 | Pixel Depth: 8",
                                "position 3",
                                "pump",
                                "box Processing Complete!",
                                "memo " + dir,
                                "log Memo saved as Memo.txt in: " + dir,
                                "position 0",
                            }));
    // The rejected file used up number 2.
    TBitmap32 smoothed = GrayBitmap(Checkerboard(90, 30));
    SmoothBitmap(smoothed);
    EXPECT_EQ(ReadWholeFile(Preview(dir, "3")), EncodeJpeg(smoothed));
    EXPECT_EQ(Previews(dir).size(), 2u);
    EXPECT_TRUE(hooks.active);
}

// Colour previews come from the decoder; the run's lines, names and numbers
// stay those of a gray run, and an 8-bit mono capture gives the same bytes.
TEST_P(ConversionRunTest, ColourPreviewsKeepTheRunsLinesAndNames) {
    TempFolder gray, colour;
    std::vector<int> cells;  // 4 x 4 RGGB: red 3000, green 1000, blue 0 of 12 bits
    for (int i = 0; i < 16; ++i)
        cells.push_back((i / 4) % 2 == 0 ? (i % 2 == 0 ? 3000 : 1000) : (i % 2 == 0 ? 1000 : 0));
    for (const TempFolder* dir : {&gray, &colour}) {
        WriteSer(dir->Path(), "a.ser", Checkerboard(10, 200));
        WriteWholeFile(dir->Path("b.ser"), SerBytes({-5, 480, 8}));
        WriteWholeFile(dir->Path("c.ser"), SerBytes({4, 4, 12, 8}, SampleBytes(cells, 12)));
        const std::time_t noon = LocalTime(12, 0, 0);
        const struct timespec times[2] = {{noon, 0}, {noon, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir->Path("c.ser").c_str(), times, 0), 0);
    }
    Run(gray.Path());
    const std::vector<std::string> grayLines = hooks.logLines;
    hooks = RecordingHooks();
    hooks.pixels = PreviewPixels::Colour;
    geometry = {};
    Run(colour.Path());

    std::vector<std::string> colourLines = hooks.logLines;
    for (std::string& line : colourLines)
        if (const auto at = line.find(colour.Path()); at != std::string::npos)
            line.replace(at, colour.Path().size(), gray.Path());
    EXPECT_EQ(colourLines, grayLines);
    EXPECT_EQ(Previews(colour.Path()), Previews(gray.Path()));
    EXPECT_EQ(ReadWholeFile(Preview(colour.Path(), "1")), ReadWholeFile(Preview(gray.Path(), "1")));
    TBitmap32 expected;
    SerCapture(colour.Path("c.ser")).DecodeFrame(0, {}, expected);
    EXPECT_EQ(RedComponent(expected.PixelS(0, 0)), 187);  // round(3000 * 255 / 4095)
    EXPECT_EQ(ReadWholeFile(Preview(colour.Path(), "3")), EncodeJpeg(expected));
}

// Files converted one at a time, as a watched folder's captures are, give
// the run's lines and files, for gray and colour previews alike.
TEST_P(ConversionRunTest, OneFileAtATimeIsTheRunsTurnOfIt) {
    for (const PreviewPixels pixels : {PreviewPixels::Gray, PreviewPixels::ColourStretched}) {
        TempFolder run, alone;
        for (const TempFolder* dir : {&run, &alone}) {
            WriteSer(dir->Path(), "a.ser", Checkerboard(10, 200));
            WriteWholeFile(dir->Path("b.ser"), SerBytes({-5, 480, 8}));
            WriteSer(dir->Path(), "c.ser", Checkerboard(90, 30));
        }
        hooks = RecordingHooks();
        hooks.pixels = pixels;
        hooks.denoise = true;
        geometry = {};
        Run(run.Path());
        std::vector<std::string> runLines = hooks.logLines;
        runLines.erase(runLines.begin());  // the run's first line, the option's
        runLines.pop_back();               // and its last, Memo.txt's

        hooks = RecordingHooks();
        hooks.pixels = pixels;
        hooks.denoise = true;
        geometry = {};
        std::vector<std::optional<std::string>> written;
        for (const char* name : {"a.ser", "b.ser", "c.ser"})
            written.push_back(ConvertSerFile(alone.Path(name), LocalTime(12, 0, 0), std::to_string(written.size() + 1),
                                             alone.Path(), geometry, hooks));
        for (std::string& line : hooks.logLines)
            if (const auto at = line.find(alone.Path()); at != std::string::npos)
                line.replace(at, alone.Path().size(), run.Path());
        EXPECT_EQ(hooks.logLines, runLines);
        EXPECT_EQ(written, (std::vector<std::optional<std::string>>{Preview(alone.Path(), "1"), std::nullopt,
                                                                    Preview(alone.Path(), "3")}));
        EXPECT_EQ(Previews(alone.Path()), Previews(run.Path()));
        for (const char* number : {"1", "3"})
            EXPECT_EQ(ReadWholeFile(Preview(alone.Path(), number)), ReadWholeFile(Preview(run.Path(), number)));
    }
}

TEST_P(ConversionRunTest, DenoiseIsReadForEveryFile) {
    for (const char* name : {"a.ser", "b.ser", "c.ser"}) WriteSer(name, Checkerboard(0, 255));
    hooks.onPump = [this](int pump) { hooks.denoise = pump == 1; };  // ticked after a, unticked after b
    Run(folder.Path());
    EXPECT_EQ(std::count(hooks.logLines.begin(), hooks.logLines.end(), "✨ Applying image processing..."), 0);
    TBitmap32 smoothed = GrayBitmap(Checkerboard(0, 255));
    SmoothBitmap(smoothed);
    const std::string plain = EncodeJpeg(GrayBitmap(Checkerboard(0, 255)));
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "1")), plain);
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "2")), EncodeJpeg(smoothed));
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "3")), plain);
}

TEST_P(ConversionRunTest, StopEndsTheRunAfterTheFileInHand) {
    for (char i = '0'; i <= '9'; ++i) WriteSer(std::string{'s', i, '.', 's', 'e', 'r'}, Checkerboard(1, 2));
    hooks.onPump = [this](int pump) {
        if (pump == 3) hooks.active = false;
    };
    Run(folder.Path());
    EXPECT_EQ(Previews(folder.Path()), (std::vector<std::string>{"SER-Time=120000-N" + kDegree + "01.jpg",
                                                                 "SER-Time=120000-N" + kDegree + "02.jpg",
                                                                 "SER-Time=120000-N" + kDegree + "03.jpg"}));
    EXPECT_EQ(std::vector<std::string>(hooks.events.end() - 4, hooks.events.end()),
              (std::vector<std::string>{"box Processing Complete!", "memo " + folder.Path(),
                                        "log Memo saved as Memo.txt in: " + folder.Path(), "position 0"}));
    // Previews written ahead for later files leave no temporary file.
    EXPECT_EQ(ListFolder(folder.Path()).size(), 10u + 3u);
}

// The walk looks at the folder anew for every file: a file added ahead of it
// is converted (its number may pass the count), one removed is not.
TEST_P(ConversionRunTest, FolderChangesBetweenFilesAreSeen) {
    for (const char* name : {"a.ser", "c.ser", "z.ser"}) WriteSer(name, Checkerboard(7, 8));
    hooks.onPump = [this](int pump) {
        if (pump != 1) return;
        WriteSer("m.ser", Checkerboard(9, 9));
        WriteSer("n.ser", Checkerboard(9, 9));
        std::filesystem::remove(folder.Path("c.ser"));
    };
    Run(folder.Path());
    std::vector<std::string> processed;
    for (const std::string& line : hooks.logLines)
        if (line.rfind("Processing SER file: ", 0) == 0) processed.push_back(line.substr(21 + folder.Path().size()));
    EXPECT_EQ(processed, (std::vector<std::string>{"/a.ser", "/m.ser", "/n.ser", "/z.ser"}));
    // Previews written ahead under numbers the new files took are written
    // again under their own, and nothing else is left.
    EXPECT_EQ(
        Previews(folder.Path()),
        (std::vector<std::string>{"SER-Time=120000-N" + kDegree + "1.jpg", "SER-Time=120000-N" + kDegree + "2.jpg",
                                  "SER-Time=120000-N" + kDegree + "3.jpg", "SER-Time=120000-N" + kDegree + "4.jpg"}));
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "4")), EncodeJpeg(GrayBitmap(Checkerboard(7, 8))));
    EXPECT_EQ(ListFolder(folder.Path()).size(), 4u + 4u);
    EXPECT_EQ(hooks.events[hooks.events.size() - 6], "position 4");  // beyond the maximum of 3
}

// Previews are written ahead, but a preview's name is judged as the folder
// stands in its turn: a folder in the way ahead of time but gone by then
// does not stop it; one put there in the meantime does, as it would have in
// a file-by-file run.
TEST_P(ConversionRunTest, APreviewsNameIsJudgedInItsTurn) {
    for (const char* name : {"a.ser", "b.ser", "c.ser"}) WriteSer(name, Checkerboard(1, 2));
    std::filesystem::create_directory(Preview(folder.Path(), "3"));
    hooks.onPump = [this](int pump) {
        if (pump == 1) std::filesystem::remove(Preview(folder.Path(), "3"));
    };
    Run(folder.Path());
    EXPECT_EQ(Previews(folder.Path()).size(), 3u);
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "3")), EncodeJpeg(GrayBitmap(Checkerboard(1, 2))));

    TempFolder second;
    for (const char* name : {"a.ser", "b.ser"}) WriteSer(second.Path(), name, Checkerboard(1, 2));
    hooks.onPump = [&](int) { std::filesystem::create_directory(Preview(second.Path(), "2")); };
    try {
        RunConversion(second.Path(), geometry, hooks, SystemFileOps(), workers);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + Preview(second.Path(), "2") + "\". Is a directory");
    }
    EXPECT_EQ(ListFolder(second.Path()).size(), 2u + 2u);  // the SER files, preview 1 and the folder
}

// Work done ahead is checked against the file when its turn comes: a file
// rewritten meanwhile (its time kept, as a copy tool may) is read again.
TEST_P(ConversionRunTest, FileRewrittenAfterItWasReadAheadIsReadAgain) {
    for (const char* name : {"a.ser", "b.ser", "c.ser"}) WriteSer(name, Checkerboard(1, 2));
    hooks.onPump = [this](int pump) {
        // A second frame makes the file longer: a rewrite within the clock's
        // tick still shows.
        if (pump == 1) WriteSer("b.ser", Checkerboard(200, 100) + Checkerboard(0, 0));
    };
    Run(folder.Path());
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "2")), EncodeJpeg(GrayBitmap(Checkerboard(200, 100))));
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "3")), EncodeJpeg(GrayBitmap(Checkerboard(1, 2))));
}

// A run started between two files (a second Start) converts its own folder
// to the end before the first goes on with its folder and its numbers; both
// report against the one geometry memory.
TEST_P(ConversionRunTest, NestedRunCompletesBeforeTheOuterGoesOn) {
    TempFolder other;
    WriteSer("a.ser", Checkerboard(1, 2));
    WriteSer("b.ser", Checkerboard(1, 2));
    WriteSer(other.Path(), "o.ser", Checkerboard(3, 4));
    bool nested = false;
    hooks.onPump = [&](int) {
        if (std::exchange(nested, true)) return;
        RunConversion(other.Path(), geometry, hooks, SystemFileOps(), workers);
    };
    Run(folder.Path());

    std::vector<std::string> ends;
    for (const std::string& e : hooks.events)
        if (e.rfind("memo ", 0) == 0 || e.rfind("log Processing", 0) == 0 || e.rfind("log Detected", 0) == 0)
            ends.push_back(e);
    EXPECT_EQ(ends, (std::vector<std::string>{
                        "log Processing SER file: " + folder.Path("a.ser"),
                        "log Detected Width: 4 | Height: 4 | Pixel Depth: 8",
                        "log Processing SER file: " + other.Path("o.ser"),
                        "memo " + other.Path(),
                        "log Processing SER file: " + folder.Path("b.ser"),
                        "memo " + folder.Path(),
                    }));
    EXPECT_EQ(Previews(folder.Path()).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(Preview(other.Path(), "1")));
}

// File names are the system's bytes: a name that is not UTF-8 is read and
// named in the log like any other.
TEST_P(ConversionRunTest, NameThatIsNotUtf8IsConverted) {
    const std::string name = "caf\xE9-\xFF.ser";
    WriteSer(name, Checkerboard(5, 6));
    Run(folder.Path());
    EXPECT_EQ(hooks.logLines.at(0), "Processing SER file: " + folder.Path(name));
    EXPECT_EQ(ReadWholeFile(Preview(folder.Path(), "1")), EncodeJpeg(GrayBitmap(Checkerboard(5, 6))));
}

TEST_P(ConversionRunTest, AnErrorEndsTheRunWithoutCompletion) {
    WriteSer("a.ser", Checkerboard(1, 2));
    std::filesystem::create_directory(folder.Path("x.ser"));  // counted, and it cannot be read
    EXPECT_THROW(Run(folder.Path()), std::runtime_error);
    EXPECT_EQ(hooks.events.back(), "log Processing SER file: " + folder.Path("x.ser"));
    EXPECT_EQ(Previews(folder.Path()).size(), 1u);

    // A preview that cannot be written ends it the same way, leaving no file.
    TempFolder second;
    WriteSer(second.Path(), "b.ser", Checkerboard(1, 2));
    FailingFileOps files;
    files.failWriteAfterBytes = 10;
    RecordingHooks fresh;
    EXPECT_THROW(RunConversion(second.Path(), geometry, fresh, files, workers), std::runtime_error);
    EXPECT_EQ(ListFolder(second.Path()), std::vector<std::string>{"b.ser"});
    EXPECT_EQ(std::count(fresh.events.begin(), fresh.events.end(), "box Processing Complete!"), 0);
}

// A frame JPEG cannot hold (wider than 65500 pixels) ends the run with an
// error that names the capture.
TEST_P(ConversionRunTest, APreviewThatCannotBeMadeNamesItsCapture) {
    WriteWholeFile(folder.Path("wide.ser"), SerBytes({70000, 1, 8}));
    try {
        Run(folder.Path());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(folder.Path("wide.ser") + ": the preview cannot be made (", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(Previews(folder.Path()).empty());
}

TEST_P(ConversionRunTest, EmptyFolderStillCompletes) {
    Run(folder.Path());
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"range 0", "box Processing Complete!", "memo " + folder.Path(),
                                        "log Memo saved as Memo.txt in: " + folder.Path(), "position 0"}));
}

// Run in a process of its own by the test below: a run over the folder that
// QUORVALE_TEST_RUN_FOLDER names, with eight threads and 4 MiB for work ahead.
TEST(ConversionMemoryChild, Run) {
    const char* folder = std::getenv("QUORVALE_TEST_RUN_FOLDER");
    if (!folder) GTEST_SKIP() << "started by ConversionMemory";
    Workers workers(8, 4 << 20);
    SerGeometryMemory geometry;
    LoggedConversion hooks;
    RunConversion(std::string(folder), geometry, hooks, SystemFileOps(), workers);
}

// Frames larger than the budget for work ahead (here 16 MiB headers of a
// few bytes each) are made one at a time, in hand, however many threads
// there are: a folder of six costs what a folder of one does.
TEST(ConversionMemory, FramesOverTheBudgetAreMadeOneAtATime) {
    if (!MeasuresMemory()) GTEST_SKIP() << "peak memory means nothing under a sanitizer";
    TempFolder one, six;
    const std::string header = SerBytes({2048, 2048, 8});
    WriteWholeFile(one.Path("huge.ser"), header);
    for (int i = 0; i < 6; ++i) WriteWholeFile(six.Path("huge" + std::to_string(i) + ".ser"), header);
    const auto peakOne = ChildPeakMemory("ConversionMemoryChild.Run", {"QUORVALE_TEST_RUN_FOLDER=" + one.Path()});
    const auto peakSix = ChildPeakMemory("ConversionMemoryChild.Run", {"QUORVALE_TEST_RUN_FOLDER=" + six.Path()});
    ASSERT_TRUE(peakOne && peakSix);
    // Each frame takes 16 MiB; six at once would take 96 MiB.
    EXPECT_LT(*peakSix, *peakOne + (12 << 20)) << *peakOne << " bytes for one frame, " << *peakSix << " for six";
    EXPECT_EQ(ListFolder(six.Path()).size(), 6u + 6u);  // the captures and their previews
}

// Every case runs file by file (one thread) and with work ahead on four.
INSTANTIATE_TEST_SUITE_P(Threads, ConversionRunTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

}  // namespace
}  // namespace quorvale::testing
