// The index load as an engine: entries, groups, position and progress
// through its hooks, and the index changed under it by nested commands.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "index/IndexLoad.h"

namespace quorvale {
namespace {

using testing::TempFolder;

struct Position {
    int index = -1, group = -1;
    std::string key = "untouched";
    bool operator==(const Position&) const = default;
};

class RecordingHooks : public IndexLoadHooks {
public:
    ImageIndex index;
    Position position;
    std::vector<std::string> log;
    std::vector<std::string> progress;
    std::vector<std::string> counters;
    std::function<bool(int pumpNumber)> onPump;  // returns whether to go on

    void Log(const std::string& line) override { log.push_back(line); }
    ImageIndex& Index() override { return index; }
    void SetPosition(int index, int group, std::string_view key) override {
        position = {index, group, std::string(key)};
    }
    void ProgressRange(int maximum) override { progress.push_back("range " + std::to_string(maximum)); }
    void ProgressPosition(int value) override { progress.push_back(std::to_string(value)); }
    void ProgressFull() override { progress.push_back("full"); }
    void Counter(int processed, int total) override {
        counters.push_back(std::to_string(processed) + " / " + std::to_string(total));
    }
    bool Pump() override { return onPump ? onPump(++pumps_) : true; }

private:
    int pumps_ = 0;
};

class IndexLoadTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    ImageEntry Jpeg(const std::string& name, int w, int h, const std::string& dir = {}) {
        const std::string path = (dir.empty() ? folder.Path() : dir) + "/" + name;
        fixtures::WriteJpeg(path, w, h);
        return {w, h, path};
    }

    Workers workers{GetParam()};
    TempFolder folder;
    RecordingHooks hooks;
};

TEST_P(IndexLoadTest, RunsOfEqualSizeBecomeGroups) {
    const std::vector<ImageEntry> expected = {Jpeg("a.jpg", 64, 48), Jpeg("b.JPG", 64, 48), Jpeg("c.jpg", 80, 60),
                                              Jpeg("d.jpg", 64, 48)};
    fixtures::WritePng(folder.Path("e.png"), 8, 8);  // another extension: not counted
    EXPECT_EQ(LoadIndex(folder.Path(), "JPG", hooks, workers), IndexLoadResult::Loaded);
    EXPECT_EQ(hooks.index.Entries, expected);
    EXPECT_EQ(hooks.index.GroupStarts, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(hooks.position, (Position{0, 0, "64x48"}));
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"📂 Loading images from folder: " + folder.Path(),
                                                   "✅ 4 images loaded.", "📦 Found 3 contiguous groups."}));
    EXPECT_EQ(hooks.progress, (std::vector<std::string>{"range 4", "1", "2", "3", "4", "full"}));
    EXPECT_EQ(hooks.counters, (std::vector<std::string>{"1 / 4", "2 / 4", "3 / 4", "4 / 4"}));
}

TEST_P(IndexLoadTest, NoMatchingFileTouchesNothingButTheLists) {
    hooks.index = {{{1, 1, "/old.jpg"}}, {0}};
    fixtures::WritePng(folder.Path("e.png"), 8, 8);
    EXPECT_EQ(LoadIndex(folder.Path(), "jpg", hooks, workers), IndexLoadResult::NoFiles);
    EXPECT_TRUE(hooks.index.Entries.empty());
    EXPECT_TRUE(hooks.index.GroupStarts.empty());
    EXPECT_EQ(hooks.position, Position{});
    EXPECT_TRUE(hooks.progress.empty());
    EXPECT_EQ(hooks.log.back(), "⛔ No JPG files found.");
}

TEST_P(IndexLoadTest, UndecodableFileEndsTheLoadThere) {
    const ImageEntry a = Jpeg("a.jpg", 16, 16), b = Jpeg("b.jpg", 16, 16);
    Jpeg("c.jpg", 16, 16);
    testing::WriteWholeFile(folder.Path("c.jpg"), testing::ReadWholeFile(folder.Path("c.jpg")).substr(0, 200));
    Jpeg("d.jpg", 16, 16);
    EXPECT_THROW(LoadIndex(folder.Path(), "JPG", hooks, workers), std::runtime_error);
    EXPECT_EQ(hooks.index.Entries, (std::vector<ImageEntry>{a, b}));
    EXPECT_EQ(hooks.index.GroupStarts, std::vector<int>{0});
    EXPECT_EQ(hooks.position, Position{});
    EXPECT_EQ(hooks.log.size(), 1u);
    EXPECT_EQ(hooks.progress.back(), "2");
}

// A load nested in the pump (a play command) replaces the index; the outer
// load then goes on appending its own remaining files to the list as it now
// stands, and groups stay runs of what that list holds.
TEST_P(IndexLoadTest, NestedLoadReplacesTheIndexUnderTheOuterOne) {
    const std::string inner = folder.Path("inner");
    std::filesystem::create_directory(inner);
    Jpeg("a.jpg", 8, 8);
    const ImageEntry b = Jpeg("b.jpg", 8, 8), c = Jpeg("c.jpg", 8, 8);
    const ImageEntry z = Jpeg("z.jpg", 12, 12, inner);
    hooks.onPump = [&](int pump) {
        if (pump == 1) LoadIndex(inner, "JPG", hooks, workers);
        return true;
    };
    EXPECT_EQ(LoadIndex(folder.Path(), "JPG", hooks, workers), IndexLoadResult::Loaded);
    EXPECT_EQ(hooks.index.Entries, (std::vector<ImageEntry>{z, b, c}));
    EXPECT_EQ(hooks.index.GroupStarts, (std::vector<int>{0, 1}));
    EXPECT_EQ(hooks.position, (Position{0, 0, "12x12"}));
    EXPECT_EQ(hooks.log.back(), "📦 Found 2 contiguous groups.");
}

// A size read ahead is used only if the file is still the one read: a file
// rewritten between two items gets the size it has when its turn comes.
TEST_P(IndexLoadTest, FileRewrittenBetweenItemsIsReadAgain) {
    Jpeg("a.jpg", 8, 8);
    Jpeg("b.jpg", 8, 8);
    Jpeg("c.jpg", 8, 8);
    ImageEntry rewritten;
    hooks.onPump = [&](int pump) {
        if (pump == 1) rewritten = Jpeg("c.jpg", 24, 16);
        return true;
    };
    LoadIndex(folder.Path(), "JPG", hooks, workers);
    ASSERT_EQ(hooks.index.Entries.size(), 3u);
    EXPECT_EQ(hooks.index.Entries[2], rewritten);
    EXPECT_EQ(hooks.index.GroupStarts, (std::vector<int>{0, 2}));
}

TEST_P(IndexLoadTest, APumpThatSaysStopEndsTheLoadWithoutSummary) {
    Jpeg("a.jpg", 8, 8);
    Jpeg("b.jpg", 8, 8);
    hooks.onPump = [](int) { return false; };
    EXPECT_EQ(LoadIndex(folder.Path(), "JPG", hooks, workers), IndexLoadResult::Interrupted);
    EXPECT_EQ(hooks.index.Entries.size(), 1u);
    EXPECT_EQ(hooks.log.size(), 1u);
    EXPECT_EQ(hooks.position, Position{});
}

// Every case runs file by file (one thread) and with work ahead on four.
INSTANTIATE_TEST_SUITE_P(Threads, IndexLoadTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

}  // namespace
}  // namespace quorvale
