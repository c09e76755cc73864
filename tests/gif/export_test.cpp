// The GIF export as an engine: frames from the index as it stands at each
// entry's turn, the abort, the late output folder, and the GIF89a form.

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "../support/TestAids.h"
#include "GifTestUtil.h"
#include "gif/GifExport.h"
#include "gif/PointSample.h"
#include "index/ImageIndex.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"

namespace quorvale::testing {
namespace {

const std::string kSaving = "💾 Saving animation as GIF...";

std::string SuccessLine(const std::string& path) {
    return "✅ GIF saved successfully: " + path + " Note: the '~' character means '%' which poses problems for playing!";
}

class RecordingHooks : public GifExportHooks {
public:
    std::vector<ImageEntry> entries;
    std::string folder;
    std::vector<std::string> log;
    std::vector<std::size_t> positions;
    bool abortRequested = false;
    bool interrupted = false;
    std::function<void(int pumpNumber)> onPump;

    void Log(const std::string& line) override { log.push_back(line); }
    std::size_t EntryCount() override { return entries.size(); }
    std::optional<ImageEntry> Entry(std::size_t index) override {
        if (index >= entries.size()) return std::nullopt;
        return entries[index];
    }
    std::string OutputFolder() override { return folder; }
    void ClearAbortRequest() override { abortRequested = false; }
    void ShowPosition(std::size_t position) override { positions.push_back(position); }
    bool Pump() override {
        if (onPump) onPump(++pumps_);
        return !abortRequested;
    }
    bool Interrupted() override { return interrupted; }

private:
    int pumps_ = 0;
};

class GifExportTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { hooks.folder = dir.Path(); }

    // Writes a PNG and returns its index entry.
    ImageEntry Png(const std::string& name, int w, int h, unsigned seed = 1) {
        fixtures::WritePng(dir.Path(name), PhotoLikeBitmap(w, h, seed));
        return {w, h, dir.Path(name)};
    }
    std::vector<std::string> Gifs() const {
        std::vector<std::string> names = ListFolder(dir.Path());
        std::erase_if(names, [](const std::string& n) { return n.find(".gif") == std::string::npos; });
        return names;
    }
    // Full size, or reduced by the divisor field's text.
    std::optional<std::string> Export(const char* divisor = nullptr, GifOptions format = {}) {
        GifExportSettings settings = divisor ? ReducedExport(divisor) : GifExportSettings{};
        settings.Format = format;
        return ExportGif(settings, hooks, SystemFileOps(), workers);
    }

    Workers workers{GetParam()};
    TempFolder dir;
    RecordingHooks hooks;
};

TEST_P(GifExportTest, EveryReadableEntryBecomesAFrameInOrder) {
    std::filesystem::create_directory(dir.Path("folder.png"));
    hooks.entries = {
        Png("a.png", 40, 30), {8, 8, dir.Path("folder.png")}, {8, 8, dir.Path("gone.png")}, Png("b=c.png", 20, 50, 2)};
    hooks.abortRequested = true;  // asked for before the export: does not count
    const auto written = Export();
    ASSERT_EQ(written, dir.Path("Animation_100~.gif"));
    EXPECT_EQ(hooks.log, (std::vector<std::string>{kSaving, SuccessLine(*written)}));
    EXPECT_EQ(hooks.positions, (std::vector<std::size_t>{0, 1, 2, 3}));
    const DecodedGif gif = DecodeGifFile(*written);
    EXPECT_EQ(gif.Version, "87a");
    ASSERT_EQ(gif.Images.size(), 2u);
    EXPECT_EQ(gif.Images[1].Width, 20);
    EXPECT_EQ(gif.ScreenWidth, 40);
    EXPECT_EQ(gif.ScreenHeight, 50);
}

TEST_P(GifExportTest, ReducedExportDividesEachSideAndNamesThePercentage) {
    hooks.entries = {Png("a.png", 41, 31)};
    const auto written = Export("4");
    ASSERT_EQ(written, dir.Path("Animation_25~.gif"));
    EXPECT_EQ(DecodeGifFile(*written).Images.at(0).Width, 10);
    EXPECT_EQ(DecodeGifFile(*written).Images.at(0).Height, 7);

    hooks.entries.push_back({1, 1, dir.Path("a.png")});
    try {
        Export("-");  // a divisor that is not a number fails the first reduced frame
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "'-' is not a valid integer value");
    }
    EXPECT_EQ(Gifs(), std::vector<std::string>{"Animation_25~.gif"});
}

TEST_P(GifExportTest, EmptyIndexWritesNothing) {
    EXPECT_EQ(Export(), std::nullopt);
    EXPECT_EQ(hooks.log, std::vector<std::string>{"⛔ No images to save."});
    EXPECT_TRUE(hooks.positions.empty());
}

TEST_P(GifExportTest, AbortStopsBeforeTheNextEntryAndWritesNothing) {
    hooks.entries = {Png("a.png", 8, 8), Png("b.png", 8, 8), Png("c.png", 8, 8)};
    hooks.onPump = [this](int pump) { hooks.abortRequested = pump == 3; };  // during the first entry
    EXPECT_EQ(Export(), std::nullopt);
    EXPECT_EQ(hooks.positions, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(hooks.log.back(), "⛔ GIF creation aborted: 1 frame discarded, no file written.");
    EXPECT_TRUE(Gifs().empty());
}

// A command run in a pump may reload the index: the count stays as it was,
// each entry is read at its turn, and a position past the new end is an
// error instead of a read past the list.
TEST_P(GifExportTest, EntriesAreReadAtTheirTurn) {
    const ImageEntry a = Png("a.png", 8, 8), replacement = Png("r.png", 5, 4, 9);
    hooks.entries = {a, a, a, a};
    hooks.onPump = [&](int pump) {
        if (pump == 3) hooks.entries = {a, replacement};
    };
    try {
        Export();
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
    EXPECT_TRUE(Gifs().empty());

    // Replaced but long enough: the new entry is what is exported.
    hooks.entries = {a, a};
    bool replaced = false;
    hooks.onPump = [&](int) {
        if (!std::exchange(replaced, true)) hooks.entries = {a, replacement};
    };
    const auto written = Export();
    ASSERT_TRUE(written);
    EXPECT_EQ(DecodeGifFile(*written).Images.at(1).Width, 5);
}

// A frame made ahead is used only if its file is still the one it was made
// from: a file rewritten between entries gives the frame it holds then.
TEST_P(GifExportTest, FileRewrittenBetweenEntriesIsReadAgain) {
    hooks.entries = {Png("a.png", 8, 8), Png("b.png", 8, 8), Png("c.png", 8, 8)};
    hooks.onPump = [&](int pump) {
        if (pump == 2) Png("c.png", 6, 3, 7);  // the entry keeps its old size key
    };
    const auto written = Export();
    ASSERT_TRUE(written);
    const DecodedGif gif = DecodeGifFile(*written);
    ASSERT_EQ(gif.Images.size(), 3u);
    EXPECT_EQ(gif.Images[2].Width, 6);
    EXPECT_EQ(gif.Images[2].Height, 3);
}

TEST_P(GifExportTest, OutputFolderIsReadOnceTheFramesAreDone) {
    hooks.entries = {Png("a.png", 8, 8), Png("b.png", 8, 8)};
    std::filesystem::create_directory(dir.Path("later"));
    hooks.onPump = [&](int pump) {
        if (pump == 2) hooks.folder = dir.Path("later");
    };
    EXPECT_EQ(Export(), dir.Path("later/Animation_100~.gif"));
}

// A second export run in a pump completes with its own file before the
// first goes on and takes the next free name.
TEST_P(GifExportTest, NestedExportWritesItsOwnFileFirst) {
    hooks.entries = {Png("a.png", 8, 8), Png("b.png", 8, 8)};
    bool nested = false;
    hooks.onPump = [&](int) {
        if (!std::exchange(nested, true)) Export();
    };
    EXPECT_EQ(Export(), dir.Path("Animation_100~[1].gif"));
    EXPECT_EQ(hooks.log, (std::vector<std::string>{kSaving, kSaving, SuccessLine(dir.Path("Animation_100~.gif")),
                                                   SuccessLine(dir.Path("Animation_100~[1].gif"))}));
}

TEST_P(GifExportTest, InterruptedExportWritesNothing) {
    hooks.entries = {Png("a.png", 8, 8)};
    hooks.interrupted = true;
    EXPECT_EQ(Export(), std::nullopt);
    EXPECT_TRUE(Gifs().empty());
}

// The GIF89a form carries the same frames, plus what browsers need to play
// them as imagers expect.
TEST_P(GifExportTest, LoopAndDelayGiveAGif89aWithTheSameFrames) {
    hooks.entries = {Png("a.png", 40, 30, 1), Png("b.png", 20, 10, 2), Png("c.png", 40, 30, 3)};
    const auto plain = Export();
    GifOptions options;
    options.Loop = true;
    options.DelayCentiseconds = DelayToCentiseconds(125);
    const auto animated = Export(nullptr, options);
    ASSERT_TRUE(plain && animated);

    const DecodedGif a = DecodeGifFile(*plain), b = DecodeGifFile(*animated);
    EXPECT_EQ(b.Version, "89a");
    EXPECT_TRUE(b.LoopsForever);
    EXPECT_FALSE(a.LoopsForever);
    ASSERT_EQ(b.Images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.Images[i].Pixels, a.Images[i].Pixels);
        ASSERT_EQ(b.Images[i].Colors.size(), a.Images[i].Colors.size());
        EXPECT_EQ(0, std::memcmp(b.Images[i].Colors.data(), a.Images[i].Colors.data(),
                                 a.Images[i].Colors.size() * sizeof(GifColorType)));
        EXPECT_EQ(b.Images[i].DelayCentiseconds, 12);  // 12.5 hundredths: the half goes to the even neighbour
        EXPECT_EQ(a.Images[i].DelayCentiseconds, -1);
    }
    // The first frame is followed by a smaller one, the second is smaller
    // than the screen: both are cleared away; the last is followed (on the
    // next loop) by a frame that covers it.
    EXPECT_EQ(b.Images[0].Disposal, DISPOSE_BACKGROUND);
    EXPECT_EQ(b.Images[1].Disposal, DISPOSE_BACKGROUND);
    EXPECT_EQ(b.Images[2].Disposal, DISPOSE_DO_NOT);
}

// The file is written frame by frame as the export goes, yet it holds the
// bytes the animation gives when written in one go: the screen's size and
// the frames' disposal, known only at the end, are filled in then.
TEST_P(GifExportTest, StreamedFileHasTheAnimationsBytes) {
    hooks.entries = {
        Png("a.png", 40, 30, 1), Png("b.png", 20, 50, 2), {8, 8, dir.Path("gone.png")}, Png("c.png", 40, 30, 3)};
    GifAnimation animation;
    for (const ImageEntry& entry : hooks.entries)
        if (FileExists(entry.Path)) animation.Add(LoadImageFromFile(entry.Path));
    for (const bool animated : {false, true}) {
        GifOptions options;
        options.Loop = animated;
        const auto written = Export(nullptr, options);
        ASSERT_TRUE(written);
        EXPECT_EQ(ReadWholeFile(*written), animation.Encode(options, workers)) << (animated ? "GIF89a" : "GIF87a");
    }
}

// The quality export: a GIF89a of the frames the animation makes with the
// quality quantizer, the same bytes with any number of threads (the
// library's results do not depend on the pool), full size and reduced.
TEST_P(GifExportTest, QualityExportHasTheQualityFramesBytes) {
    hooks.entries = {Png("a.png", 40, 30, 1), Png("b.png", 20, 50, 2), Png("c.png", 40, 30, 3)};
    for (const char* divisor : {static_cast<const char*>(nullptr), "2"}) {
        GifAnimation animation;
        for (const ImageEntry& entry : hooks.entries) {
            const TBitmap32 image = LoadImageFromFile(entry.Path);
            animation.AddFrame(MakeGifFrame(divisor ? ReduceByDivisor(image, 2) : image, GifQuantizer::Quality));
        }
        GifExportSettings settings = divisor ? ReducedExport(divisor) : GifExportSettings{};
        settings.Quantizer = GifQuantizer::Quality;
        settings.Format.Gif89a = true;
        const auto written = ExportGif(settings, hooks, SystemFileOps(), workers);
        ASSERT_TRUE(written);
        EXPECT_EQ(ReadWholeFile(*written), animation.Encode(settings.Format, workers));
        EXPECT_EQ(DecodeGifFile(*written).Version, "89a");
    }
}

// Exports that finish at the same moment in one folder (two windows, a
// window and a script): each keeps its own file, and each names the file it
// wrote.
TEST_P(GifExportTest, ExportsFinishingTogetherEachKeepTheirFile) {
    const std::vector<ImageEntry> entries = {Png("a.png", 24, 16, 1), Png("b.png", 24, 16, 2)};
    constexpr int kRounds = 10, kExports = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::optional<std::string>> written(kExports);
        std::vector<std::thread> exports;
        for (int e = 0; e < kExports; ++e)
            exports.emplace_back([&, e] {
                EntryListExport own(entries, dir.Path());
                written[std::size_t(e)] = ExportGif({}, own, SystemFileOps(), workers);
                ASSERT_EQ(own.Lines.back(), SuccessLine(written[std::size_t(e)].value_or("?")));
            });
        for (std::thread& t : exports) t.join();
        std::set<std::string> names;
        for (const auto& path : written) {
            ASSERT_TRUE(path);
            names.insert(*path);
            EXPECT_EQ(DecodeGifFile(*path).Images.size(), 2u);
        }
        EXPECT_EQ(names.size(), std::size_t(kExports));
        EXPECT_EQ(Gifs().size(), std::size_t(kExports));
        for (const std::string& path : names) std::filesystem::remove(path);
    }
}

// The output folder is read at the end: one missing at the start may be
// chosen meanwhile, and one still missing then is the error, with no file
// left anywhere.
TEST_P(GifExportTest, AFolderMissingAtTheStartIsOnlyAnErrorAtTheEnd) {
    hooks.entries = {Png("a.png", 8, 8), Png("b.png", 8, 8)};
    hooks.folder = dir.Path("not yet");
    hooks.onPump = [&](int pump) {
        if (pump == 2) std::filesystem::create_directory(dir.Path("not yet"));
    };
    EXPECT_EQ(Export(), dir.Path("not yet/Animation_100~.gif"));

    hooks.folder = dir.Path("never");
    hooks.onPump = nullptr;
    EXPECT_EQ(ErrorOf([&] { Export(); }),
              "Cannot create file \"" + dir.Path("never/Animation_100~.gif") + "\". No such file or directory");
    EXPECT_EQ(hooks.log.back(), kSaving);
}

TEST(GifDelay, RoundsToHundredthsWithinTheFieldsRange) {
    EXPECT_EQ(DelayToCentiseconds(0), 1);
    EXPECT_EQ(DelayToCentiseconds(4), 1);
    EXPECT_EQ(DelayToCentiseconds(15), 2);
    EXPECT_EQ(DelayToCentiseconds(25), 2);
    EXPECT_EQ(DelayToCentiseconds(26), 3);
    EXPECT_EQ(DelayToCentiseconds(1000), 100);
    EXPECT_EQ(DelayToCentiseconds(10'000'000), 65535);
}

// Every case runs file by file (one thread) and with work ahead on four.
INSTANTIATE_TEST_SUITE_P(Threads, GifExportTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

}  // namespace
}  // namespace quorvale::testing
