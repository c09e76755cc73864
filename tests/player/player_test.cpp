// The player as an engine: the play commands, the display and its panels,
// stepping, ticks, the group jump, Pause and Stop, frames decoded ahead, and
// commands nested in the load, all through recording hooks.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "../support/TempFolder.h"
#include "player/Player.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The front end as the player sees it, recorded.
class RecordingHooks : public PlayerHooks {
public:
    std::vector<std::string> log;
    // Each save keeps a copy of the log as it stood, so a test can tell which lines came before
    // the save and which came after.
    std::vector<std::pair<std::string, std::vector<std::string>>> saves;  // path, the log then
    std::vector<std::string> progress;
    std::string loadCounter = "Image Counter";
    bool timer = true;
    // Changes only when StartTimer passes a value, so 1000 stays visible until a successful play
    // sets 10.
    int interval = 1000;
    std::string pauseCaption = "Pause";
    std::string delay = "1";
    int shows = 0;
    TBitmap32 shown;
    std::string imageCounter = "Image Counter", groupInfo = "Group Info";
    std::string folder;
    // One answer is used up per prompt, from the front. An empty list also counts as Cancel.
    std::vector<std::optional<std::string>> folderAnswers;  // nothing: Cancel
    std::vector<std::string> prompts;
    // Gets a number that starts at 1 and keeps rising over the life of the hooks, across nested
    // and later loads.
    std::function<void(int pumpNumber)> onPump;

    void Log(const std::string& line) override { log.push_back(line); }
    void ClearLog() override { log.clear(); }
    void SaveLog(const std::string& path) override { saves.emplace_back(path, log); }
    void ProgressRange(int maximum) override { progress.push_back("range " + std::to_string(maximum)); }
    void ProgressPosition(int position) override { progress.push_back(std::to_string(position)); }
    void ProgressFull() override { progress.push_back("full"); }
    void LoadCounter(const std::string& text) override { loadCounter = text; }
    void Pump() override {
        // The count goes up before the callback runs, so a pump nested inside the callback gets
        // the next number, not the same one. Pumps without a callback aren't counted.
        if (onPump) onPump(++pumps_);
    }
    bool TimerRunning() override { return timer; }
    void StopTimer() override { timer = false; }
    // No value means the timer restarts at the interval it already had.
    void StartTimer(std::optional<int> intervalMs) override {
        timer = true;
        if (intervalMs) interval = *intervalMs;
    }
    void PauseCaption(const std::string& text) override { pauseCaption = text; }
    std::string DelayText() override { return delay; }
    // Takes over the frame's bitmap and hands the previously shown one back to the player, so
    // `shown` is always the latest picture. Both panel texts change only here, which lets tests
    // detect a display that failed.
    TBitmap32 Show(FrameOnShow frame) override {
        ++shows;
        imageCounter = frame.ImageCounter;
        groupInfo = frame.GroupInfo;
        return std::exchange(shown, std::move(frame.Bitmap));
    }
    std::string WorkingFolder() override { return folder; }
    // The prompt is recorded before the answer is looked at, so cancelled prompts show up too. On
    // Cancel the working folder stays as it was.
    bool ChooseFolder(const std::string& prompt) override {
        prompts.push_back(prompt);
        // Covers both an exhausted list and an explicit Cancel; only the latter has an element to
        // remove.
        if (folderAnswers.empty() || !folderAnswers.front()) {
            if (!folderAnswers.empty()) folderAnswers.erase(folderAnswers.begin());
            return false;
        }
        folder = *folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return true;
    }

    std::string LastLine() const { return log.empty() ? std::string() : log.back(); }
    // Counts the lines that begin with the display text: rfind at position 0 matches only at the
    // start, and the comparison adds 0 or 1. Clearing the log resets the count, so differences
    // hold only between two calls with no clear in between.
    int DisplayedLines() const {
        int n = 0;
        for (const std::string& line : log) n += line.rfind("🎞 Displayed image: ", 0) == 0;
        return n;
    }

private:
    int pumps_ = 0;
};

using fixtures::ImageFile;

// Every case runs frame by frame (one thread) and with frames decoded ahead
// on four.
class PlayerTest : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure here keeps the test body from running without a usable folder.
    void SetUp() override { ASSERT_TRUE(temp.Valid()); }

    // A sub-folder holding the given images.
    std::string MakeFolder(const std::string& name, const std::vector<ImageFile>& files, bool withMemo = false) {
        const std::string folder = temp.Path(name);
        fixtures::WriteImages(folder, files);
        // With Memo.txt in the working folder, a play command goes straight to loading and asks
        // for no folder.
        if (withMemo) testing::WriteWholeFile(folder + "/Memo.txt", "conversion log\r\n");
        return folder;
    }
    // Builds the text a display line carries for an entry, such as "32x24=<folder>/a.jpg" for a 32
    // by 24 image.
    static std::string Entry(const std::string& folder, const std::string& name, int w, int h) {
        return std::to_string(w) + "x" + std::to_string(h) + "=" + folder + "/" + name;
    }
    // Plays `folder` (which holds Memo.txt) and stops the timer: ticks by hand.
    void PlayStopped(const std::string& folder, const PlayCommand& command = kPlayJpegs) {
        // The folder must be set before Play, which looks for Memo.txt there. Afterwards the first
        // entry is shown and the position is 0.
        hooks.folder = folder;
        player.Play(command, hooks);
        hooks.timer = false;
    }

    // Members are built in the order declared and destroyed in reverse, so the workers must stay
    // above the player that is constructed from them.
    Workers workers{GetParam()};
    Player player{workers};
    TempFolder temp;
    RecordingHooks hooks;
};

// The suffix makes each case readable in the results: Threads1 and Threads4.
INSTANTIATE_TEST_SUITE_P(Threads, PlayerTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

// ---- Play commands ----------------------------------------------------------------

TEST_P(PlayerTest, PlayWithMemoReusesTheFolderShowsTheFirstEntryAndSavesItsLines) {
    const std::string folder =
        MakeFolder("converted", {{"a.jpg", 32, 24}, {"b.jpg", 32, 24}, {"c.png", 5, 5}}, /*withMemo=*/true);
    hooks.folder = folder;
    // This line is missing from the expected log below, which shows that a play starts by clearing
    // the log.
    hooks.log = {"an earlier line"};

    player.Play(kPlayJpegs, hooks);

    EXPECT_TRUE(hooks.prompts.empty());
    const std::vector<std::string> expected = {"🔎 Checking presence of Memo.txt...",
                                               "📂 Loading images from folder: " + folder,
                                               "✅ 2 images loaded.",
                                               "📦 Found 1 contiguous groups.",
                                               "▶ Playback started with 2 images.",
                                               "🎞 Displayed image: " + Entry(folder, "a.jpg", 32, 24)};
    EXPECT_EQ(hooks.log, expected);
    ASSERT_EQ(hooks.saves.size(), 1u);
    EXPECT_EQ(hooks.saves[0].first, folder + "/PlaybackLog.txt");
    // The saved copy equals the whole log, including the display line, so the save comes after the
    // first frame is shown.
    EXPECT_EQ(hooks.saves[0].second, expected);
    EXPECT_TRUE(hooks.timer);
    EXPECT_EQ(hooks.interval, 10);
    EXPECT_EQ(hooks.pauseCaption, "Pause");
    EXPECT_EQ(hooks.imageCounter, "Image 1 / 2");
    EXPECT_EQ(hooks.groupInfo, "Group 1 — Size: 32x24");
    EXPECT_EQ(hooks.shown.Width(), 32);

    // The PNG twin looks for Memo.txt too, then for PNG files there.
    player.Play(kPlayPngs, hooks);
    EXPECT_TRUE(hooks.prompts.empty());
    // Position 4 is the start line only because the second play cleared the log again; otherwise
    // it would still be the JPEG play's line.
    EXPECT_EQ(hooks.log.at(4), "▶ Playback started with 1 PNG images.");
    EXPECT_EQ(player.Index().Entries, (std::vector<ImageEntry>{{5, 5, folder + "/c.png"}}));
}

TEST_P(PlayerTest, PlayWithoutAFolderChosenAborts) {
    struct Case {
        // A reference is enough, since the commands are constants that outlive the list of cases.
        const PlayCommand& command;
        std::string prompt;
        std::string abortLine;
    };
    const std::vector<Case> cases = {
        {kPlayJpegs, "Select a folder containing JPG images ", "⛔ Aborted : no folder selected."},
        {kPlayPngs, "Select a folder containing PNG images ", "⛔ borted : no folder selectedé."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortLine);
        hooks.prompts.clear();
        hooks.folderAnswers = {std::nullopt};

        player.Play(c.command, hooks);

        EXPECT_EQ(hooks.prompts, std::vector<std::string>{c.prompt});  // no folder yet: no Memo.txt to find
        // The exact two-line list also proves that the second case's play dropped the first case's
        // lines.
        EXPECT_EQ(hooks.log, (std::vector<std::string>{"🔎 Checking presence of Memo.txt...", c.abortLine}));
        EXPECT_TRUE(hooks.timer);  // untouched: still the start-up timer
        EXPECT_EQ(hooks.interval, 1000);
        EXPECT_TRUE(hooks.saves.empty());
    }
}

// Unlike a cancelled choice, a load that finds nothing has already stopped the timer, and its log
// is still saved. The folder holds a PNG, so it is the extension filter that leaves the list
// empty.
TEST_P(PlayerTest, PlayOfAFolderWithoutImagesLeavesTheTimerOff) {
    const std::string folder = MakeFolder("nothing", {{"a.png", 4, 4}});
    hooks.folderAnswers = {folder};
    player.Play(kPlayJpegs, hooks);
    const std::vector<std::string> expected = {"🔎 Checking presence of Memo.txt...",
                                               "📂 Loading images from folder: " + folder, "⛔ No JPG files found.",
                                               "⛔ No group of valid images found."};
    EXPECT_EQ(hooks.log, expected);
    EXPECT_FALSE(hooks.timer);
    ASSERT_EQ(hooks.saves.size(), 1u);
    EXPECT_EQ(hooks.saves[0].second, expected);
}

TEST_P(PlayerTest, FailedLoadSavesNoLogAndPauseThenRunsThePartialIndex) {
    const std::string folder = MakeFolder("broken", {{"a.jpg", 8, 8}, {"c.jpg", 8, 8}});
    // PNG bytes under a .jpg name: the load takes files in name order, so it indexes a.jpg, fails
    // here and never reaches c.jpg.
    fixtures::WritePng(folder + "/b.jpg", 8, 8);
    hooks.folderAnswers = {folder};
    try {
        // The error passes out through Play, which skips the steps after the load: the save, the
        // first display and the timer start.
        player.Play(kPlayJpegs, hooks);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Searching from position 0 makes this a prefix check: the path and the reason are fixed,
        // the end of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind(folder + "/b.jpg: the file is not a JPEG image (Not a JPEG file", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(hooks.timer);
    EXPECT_TRUE(hooks.saves.empty());
    EXPECT_EQ(player.Index().Entries.size(), 1u);

    // Pause goes by the timer's state. The failed play left it off, so this call starts it, even
    // though only one entry was indexed.
    player.Pause(hooks);
    EXPECT_TRUE(hooks.timer);
    EXPECT_EQ(hooks.pauseCaption, "Pause");
    // The 10 ms interval is set only once a play gets as far as starting playback, so the start-up
    // value is still in force.
    EXPECT_EQ(hooks.interval, 1000);  // resumes at the interval the timer had
}

// ---- Load ---------------------------------------------------------------------------

TEST_P(PlayerTest, LoadWithoutMatchesTouchesNeitherPositionNorProgress) {
    const std::string full = MakeFolder("full", {{"a.jpg", 4, 4}, {"b.jpg", 4, 4}, {"c.jpg", 6, 6}});
    // Three ways to match nothing: an empty folder, one with only another format, and one that
    // doesn't exist. All must give the same result.
    for (const std::string& folder :
         {MakeFolder("empty", {}), MakeFolder("pngs-only", {{"a.png", 5, 5}}), temp.Path("does-not-exist")}) {
        SCOPED_TRACE(folder);
        // Each round needs a filled index and a position other than 0, because the load under test
        // empties the index.
        player.Load(full, "JPG", hooks);
        player.NextGroup(hooks);  // position 2, group 1
        hooks.log.clear();
        hooks.progress.clear();
        // A marker that no load here would write, so finding it afterwards proves the counter
        // wasn't touched.
        hooks.loadCounter = "9 / 9";

        // The extension is given in lower case, yet the message below names it in capitals.
        player.Load(folder, "jpg", hooks);

        EXPECT_EQ(hooks.log,
                  (std::vector<std::string>{"📂 Loading images from folder: " + folder, "⛔ No JPG files found."}));
        EXPECT_TRUE(player.Index().Entries.empty());
        EXPECT_TRUE(player.Index().GroupStarts.empty());
        // The lists are emptied but the position, group and group key still describe the earlier
        // folder. Code that uses them after such a load must check the lists first.
        EXPECT_EQ(player.CurrentIndex(), 2);
        EXPECT_EQ(player.CurrentGroupIndex(), 1);
        EXPECT_EQ(player.CurrentGroupKey(), "6x6");
        EXPECT_EQ(hooks.loadCounter, "9 / 9");
        EXPECT_TRUE(hooks.progress.empty());
    }
}

TEST_P(PlayerTest, UndecodableFileEndsTheLoadThereAndKeepsThePosition) {
    struct Case {
        std::function<void(const std::string&)> make;  // makes the third file at the path
        const char* messagePart;
    };
    const std::vector<Case> cases = {
        {[](const std::string& p) {
             fixtures::WriteJpeg(p, 64, 64);
             const std::string bytes = testing::ReadWholeFile(p);
             // Half the bytes still begin like a JPEG, so the load has to read further into the
             // file to notice that its end is missing.
             testing::WriteWholeFile(p, bytes.substr(0, bytes.size() / 2));
         },
         "Premature end of JPEG file"},
        {[](const std::string& p) { fixtures::WritePng(p, 64, 64); }, "Not a JPEG file"},
        {[](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
    };
    const std::string first = MakeFolder("first", {{"a.jpg", 9, 9}, {"b.jpg", 9, 9}, {"c.jpg", 9, 9}, {"d.jpg", 7, 7}});
    // Gives each case a folder of its own, so a c.jpg left by one round, possibly a directory,
    // can't get in the way of the next.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messagePart);
        player.Load(first, "JPG", hooks);
        // The sizes 9x9 three times and then 7x7 give groups starting at 0 and 3, hence the jump
        // to position 3.
        player.NextGroup(hooks);  // position 3, group 1
        const std::string folder =
            MakeFolder("damaged" + std::to_string(round++), {{"a.jpg", 16, 16}, {"b.jpg", 16, 16}, {"d.jpg", 16, 16}});
        c.make(folder + "/c.jpg");
        hooks.log.clear();

        try {
            player.Load(folder, "JPG", hooks);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }

        // The old list is gone and the new one stops before the bad file. d.jpg stays out even
        // with four threads, although it is a good image.
        EXPECT_EQ(player.Index().Entries,
                  (std::vector<ImageEntry>{{16, 16, folder + "/a.jpg"}, {16, 16, folder + "/b.jpg"}}));
        EXPECT_EQ(player.Index().GroupStarts, std::vector<int>{0});
        EXPECT_EQ(hooks.log, std::vector<std::string>{"📂 Loading images from folder: " + folder});
        // The total of 4 counts the bad c.jpg among the matches, even when it is a directory. The
        // 2 stands for the entries finished before it.
        EXPECT_EQ(hooks.loadCounter, "2 / 4");
        EXPECT_EQ(player.CurrentIndex(), 3);
        EXPECT_EQ(player.CurrentGroupIndex(), 1);
        EXPECT_EQ(player.CurrentGroupKey(), "7x7");

        // The position now lies beyond the shorter list.
        hooks.log.clear();
        player.Display(hooks);
        // Position 3 with two entries: Display checks the position against the list and reports it
        // instead of reading past the end.
        EXPECT_EQ(hooks.log, std::vector<std::string>{"⛔ Invalid index."});
    }
}

TEST_P(PlayerTest, SecondLoadReplacesTheFirst) {
    // The two 10x10 images aren't neighbours, so they form separate groups starting at 0 and 2,
    // with 12x12 at 1 between them. Two jumps therefore reach position 2.
    const std::string first = MakeFolder("first", {{"a.jpg", 10, 10}, {"b.jpg", 12, 12}, {"c.jpg", 10, 10}});
    const std::string second = MakeFolder("second", {{"z.jpg", 30, 20}});
    player.Load(first, "JPG", hooks);
    player.NextGroup(hooks);
    player.NextGroup(hooks);
    ASSERT_EQ(player.CurrentIndex(), 2);
    EXPECT_EQ(player.Load(second, "JPG", hooks), IndexLoadResult::Loaded);
    EXPECT_EQ(player.Index().Entries, (std::vector<ImageEntry>{{30, 20, second + "/z.jpg"}}));
    EXPECT_EQ(player.Index().GroupStarts, (std::vector<int>{0}));
    // A load that succeeds moves the position and group back to the start, unlike one that finds
    // nothing or fails.
    EXPECT_EQ(player.CurrentIndex(), 0);
    EXPECT_EQ(player.CurrentGroupIndex(), 0);
    EXPECT_EQ(player.CurrentGroupKey(), "30x20");
    EXPECT_EQ(hooks.loadCounter, "1 / 1");
}

// A tick nested in the load's pump shows what is indexed so far; a play
// nested there replaces the index, and the outer load then appends its own
// remaining files to the list as it now stands.
TEST_P(PlayerTest, CommandsNestedInTheLoadSeeTheIndexAsItStands) {
    const std::string outer = MakeFolder("outer", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}, {"c.jpg", 8, 8}});
    const std::string inner = MakeFolder("inner", {{"z.jpg", 12, 12}}, /*withMemo=*/true);
    std::vector<std::string> shownDuringLoad;
    // The nested play pumps as well and comes back in here as pump 3 or later, so neither branch
    // runs twice.
    hooks.onPump = [&](int pump) {
        if (pump == 1) {
            // From position 0 in a list of one, the next position is 1, which wraps to 0.
            player.Tick(hooks);  // one entry so far: the tick wraps to it
            shownDuringLoad.push_back(hooks.imageCounter);
        }
        if (pump == 2) {
            // Set just before the play so that it finds the inner Memo.txt and asks for nothing.
            hooks.folder = inner;
            player.Play(kPlayJpegs, hooks);
        }
    };
    player.Load(outer, "JPG", hooks);
    EXPECT_EQ(shownDuringLoad, std::vector<std::string>{"Image 1 / 1"});
    // a.jpg and b.jpg were indexed before the nested play and vanished with the old list. Only
    // c.jpg was still to come, and it follows the inner image.
    EXPECT_EQ(player.Index().Entries, (std::vector<ImageEntry>{{12, 12, inner + "/z.jpg"}, {8, 8, outer + "/c.jpg"}}));
    // 12x12 followed by 8x8 makes two groups, although the entries come from different folders.
    EXPECT_EQ(player.Index().GroupStarts, (std::vector<int>{0, 1}));
    EXPECT_EQ(player.CurrentGroupKey(), "12x12");
}

// ---- Display ------------------------------------------------------------------------

TEST_P(PlayerTest, DisplayShowsTheEntryAndWritesThePanels) {
    const std::string name = "SER-Time=21h04m05s-N°2.jpg";  // "=" in the name
    // The order relied on here puts the capital S before the small b, so the long name is entry 0.
    const std::string folder = MakeFolder("shots", {{name, 64, 48}, {"b.jpg", 800, 600}});
    player.Load(folder, "JPG", hooks);
    player.NextGroup(hooks);  // group 2 of size 800x600 starts at b.jpg
    // A step moves the position only. The group stays at the second one, which sets up the
    // mismatch between panel and image checked below.
    player.Step(StepButton::Back1, hooks);
    hooks.log.clear();

    player.Display(hooks);

    EXPECT_EQ(hooks.log, std::vector<std::string>{"🎞 Displayed image: " + Entry(folder, name, 64, 48)});
    EXPECT_EQ(hooks.imageCounter, "Image 1 / 2");
    // The group panel names the group, not the entry's size.
    EXPECT_EQ(hooks.groupInfo, "Group 2 — Size: 800x600");
    EXPECT_EQ(hooks.shown.Width(), 64);
    EXPECT_EQ(hooks.shown.Height(), 48);
}

TEST_P(PlayerTest, FailedDisplaysReportWithoutWaitingAndShowNothing) {
    // Twice the limit checked below, so a single frame delay on a failing path would break the
    // test.
    hooks.delay = "3000";
    // Runs one display on a cleared log and returns just its lines, after checking that it was
    // quick and that Show wasn't called.
    const auto display = [&] {
        const int shows = hooks.shows;
        hooks.log.clear();
        const auto start = std::chrono::steady_clock::now();
        player.Display(hooks);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "no frame delay";
        EXPECT_EQ(hooks.shows, shows) << "nothing shown";
        return hooks.log;
    };
    EXPECT_EQ(display(), std::vector<std::string>{"⛔ No image groups loaded."});

    const std::string folder = MakeFolder("mixed", {{"gone.jpg", 20, 10}, {"sub.jpg", 20, 10}, {"text.jpg", 20, 10}});
    player.Load(folder, "JPG", hooks);
    // The files are spoiled only after the load, which would have refused them. The index still
    // lists all three.
    fs::remove(folder + "/gone.jpg");
    fs::remove(folder + "/sub.jpg");
    // Something exists at the path, but a directory is reported as a missing file.
    fs::create_directory(folder + "/sub.jpg");
    testing::WriteWholeFile(folder + "/text.jpg", "not a picture");

    EXPECT_EQ(display(), std::vector<std::string>{"⛔ File not found: " + folder + "/gone.jpg"});
    // The step displays the entry too and logs the same error; the helper clears that line before
    // its own display.
    player.Step(StepButton::Forward1, hooks);
    EXPECT_EQ(display(), std::vector<std::string>{"⛔ File not found: " + folder + "/sub.jpg"});
    player.Step(StepButton::Forward1, hooks);
    EXPECT_EQ(display(), std::vector<std::string>{"⛔ Error loading file: Unknown image format"});
    // No display has succeeded since the start, so both panels still hold their initial texts.
    EXPECT_EQ(hooks.imageCounter, "Image Counter");
    EXPECT_EQ(hooks.groupInfo, "Group Info");
}

TEST_P(PlayerTest, DisplayWaitsTheFrameDelayBeforeItsLine) {
    const std::string folder = MakeFolder("one", {{"a.jpg", 8, 8}});
    player.Load(folder, "JPG", hooks);
    // Set after the load and still obeyed, so the delay is read when a frame is displayed. Only a
    // lower bound is checked, as a busy machine may take longer.
    hooks.delay = "200";
    const auto start = std::chrono::steady_clock::now();
    player.Display(hooks);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(hooks.DisplayedLines(), 1);
}

// A PNG named .jpg: the display goes by content, and keeps the colours
// stored under transparent pixels (the view draws them opaque).
TEST_P(PlayerTest, DisplayRecognisesTheFormatByContentAndKeepsTheStoredColours) {
    const std::string folder = MakeFolder("content", {{"drawing.jpg", 6, 4}});
    player.Load(folder, "JPG", hooks);
    TBitmap32 picture = fixtures::SolidBitmap(6, 4, Color32(10, 200, 30, 255));
    picture.SetPixelS(2, 1, Color32(250, 5, 90, 0));  // fully transparent
    // The swap has to follow the load, which accepts only real JPEG data under this extension.
    fixtures::WritePng(folder + "/drawing.jpg", picture);
    player.Display(hooks);
    // Fatal, so the pixel checks below don't run on an empty or wrongly sized bitmap.
    ASSERT_EQ(hooks.shown.Width(), 6);
    // The mask drops the alpha byte and compares only the colour. The pixel was written with alpha
    // 0, so a decoder that blanks or premultiplies transparent pixels would fail here.
    EXPECT_EQ(hooks.shown.PixelS(2, 1) & 0xFFFFFFu, Color32(250, 5, 90) & 0xFFFFFFu);
    EXPECT_EQ(hooks.shown.PixelS(0, 0) & 0xFFFFFFu, Color32(10, 200, 30) & 0xFFFFFFu);
}

// ---- Navigation ---------------------------------------------------------------------

TEST_P(PlayerTest, PauseAndStop) {
    // Pause before any load just turns the start-up timer off.
    player.Pause(hooks);
    EXPECT_FALSE(hooks.timer);
    EXPECT_EQ(hooks.pauseCaption, "Resume");
    EXPECT_TRUE(hooks.log.empty());

    // A play starts the timer but leaves the caption.
    hooks.folder = MakeFolder("p", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}, {"c.jpg", 9, 9}}, true);
    player.Play(kPlayJpegs, hooks);
    EXPECT_TRUE(hooks.timer);
    EXPECT_EQ(hooks.pauseCaption, "Resume");
    // The caption already says "Resume", but the running timer decides: this call stops it.
    player.Pause(hooks);
    EXPECT_FALSE(hooks.timer);
    EXPECT_EQ(hooks.pauseCaption, "Resume");
    player.Pause(hooks);
    EXPECT_TRUE(hooks.timer);
    EXPECT_EQ(hooks.interval, 10);
    EXPECT_EQ(hooks.pauseCaption, "Pause");

    // Stop: timer off, back to entry 0, the group panel keeps its group.
    player.NextGroup(hooks);
    // The sizes 8x8, 8x8, 9x9 put the second group at position 2.
    EXPECT_EQ(player.CurrentIndex(), 2);
    EXPECT_EQ(hooks.groupInfo, "Group 2 — Size: 9x9");
    player.Stop(hooks);
    EXPECT_FALSE(hooks.timer);
    EXPECT_EQ(player.CurrentIndex(), 0);
    EXPECT_EQ(hooks.pauseCaption, "Resume");
    // Stop displays entry 0 as well as moving there, so the image panel changes while the group
    // panel doesn't.
    EXPECT_EQ(hooks.imageCounter, "Image 1 / 3");
    EXPECT_EQ(hooks.groupInfo, "Group 2 — Size: 9x9");
    EXPECT_EQ(player.CurrentGroupIndex(), 1);
}

// Stepping a 25-entry index from one position to another, button by button.
TEST_P(PlayerTest, SteppingButtonsMoveWithinTheirBoundsAndDisplay) {
    std::vector<ImageFile> files;
    // Names from 100 to 124 all have three digits, so name order is also number order.
    for (int i = 0; i < 25; ++i) files.push_back({std::to_string(100 + i) + ".jpg", 4, 4});
    const std::string folder = MakeFolder("frames", files);
    player.Load(folder, "JPG", hooks);
    // Returns the position after the step and how many images it displayed, so a refused step must
    // show as 0 displays, not as a repeat of the same frame.
    const auto step = [&](StepButton button) {
        const int lines = hooks.DisplayedLines();
        player.Step(button, hooks);
        return std::pair{player.CurrentIndex(), hooks.DisplayedLines() - lines};
    };
    using P = std::pair<int, int>;  // index after the step, displays made
    EXPECT_EQ(step(StepButton::Back1), (P{0, 0}));
    EXPECT_EQ(step(StepButton::Back10), (P{0, 0}));
    EXPECT_EQ(step(StepButton::Forward10), (P{10, 1}));
    EXPECT_EQ(step(StepButton::Back10), (P{10, 0}));  // needs 11
    EXPECT_EQ(step(StepButton::Forward1), (P{11, 1}));
    EXPECT_EQ(step(StepButton::Back10), (P{1, 1}));
    EXPECT_EQ(step(StepButton::Back1), (P{0, 1}));
    EXPECT_EQ(step(StepButton::Forward10), (P{10, 1}));
    EXPECT_EQ(step(StepButton::Forward1), (P{11, 1}));
    EXPECT_EQ(step(StepButton::Forward1), (P{12, 1}));
    EXPECT_EQ(step(StepButton::Forward1), (P{13, 1}));
    EXPECT_EQ(step(StepButton::Forward10), (P{23, 1}));
    // 23 + 10 is past the last position, 24. The step is refused outright rather than cut down to
    // the end, and nothing is redrawn.
    EXPECT_EQ(step(StepButton::Forward10), (P{23, 0}));
    EXPECT_EQ(step(StepButton::Forward1), (P{24, 1}));
    EXPECT_EQ(step(StepButton::Forward1), (P{24, 0}));
    EXPECT_EQ(hooks.imageCounter, "Image 25 / 25");
    EXPECT_FALSE(hooks.log.empty());
    EXPECT_TRUE(hooks.timer) << "stepping leaves the timer alone";
}

TEST_P(PlayerTest, SteppingBeforeAnyLoadDoesNothing) {
    // With no index, steps and ticks stay silent, whereas Display and NextGroup log an error in
    // the same state.
    for (StepButton button : {StepButton::Back1, StepButton::Back10, StepButton::Forward1, StepButton::Forward10})
        player.Step(button, hooks);
    player.Tick(hooks);
    EXPECT_TRUE(hooks.log.empty());
    EXPECT_EQ(hooks.shows, 0);
}

TEST_P(PlayerTest, TicksRunThroughAllGroupsAndJumpsCycle) {
    // Twelve entries in groups starting at 0, 5 and 9.
    std::vector<ImageFile> files;
    for (int i = 0; i < 12; ++i) {
        // Gives five images of 4x4, four of 6x6 and three of 8x8.
        const int side = i < 5 ? 4 : i < 9 ? 6 : 8;
        files.push_back({std::to_string(10 + i) + ".jpg", side, side});
    }
    PlayStopped(MakeFolder("groups", files, true));
    ASSERT_EQ(player.Index().GroupStarts, (std::vector<int>{0, 5, 9}));

    std::vector<int> shown;
    for (int i = 0; i < 12; ++i) {
        player.Tick(hooks);
        shown.push_back(player.CurrentIndex());
        // Ticks advance the image but not the group, so the panel still names group 1 when a 6x6
        // or 8x8 image is shown.
        EXPECT_EQ(hooks.groupInfo, "Group 1 — Size: 4x4");
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));

    struct Jump {
        int index;
        std::string group;
    };
    // The jumps go on from the group index, still 0 after the ticks: to the second group, the
    // third, then round to the first.
    for (const Jump& j :
         {Jump{5, "Group 2 — Size: 6x6"}, Jump{9, "Group 3 — Size: 8x8"}, Jump{0, "Group 1 — Size: 4x4"}}) {
        player.NextGroup(hooks);
        EXPECT_EQ(player.CurrentIndex(), j.index);
        EXPECT_EQ(hooks.groupInfo, j.group);
        EXPECT_EQ(hooks.imageCounter, "Image " + std::to_string(j.index + 1) + " / 12");
    }
    EXPECT_FALSE(hooks.timer);  // the jump leaves the timer alone
}

TEST_P(PlayerTest, JumpWithOneGroupOrNone) {
    player.NextGroup(hooks);  // before any load
    EXPECT_EQ(hooks.log, std::vector<std::string>{"⛔ No groups available."});

    player.Load(MakeFolder("one", {{"a.jpg", 4, 4}, {"b.jpg", 4, 4}, {"c.jpg", 4, 4}}), "JPG", hooks);
    player.Step(StepButton::Forward1, hooks);
    player.Step(StepButton::Forward1, hooks);
    const int lines = hooks.DisplayedLines();
    // With a single group the jump wraps to that same group, so it goes from position 2 back to 0
    // and displays again.
    player.NextGroup(hooks);
    EXPECT_EQ(player.CurrentIndex(), 0);
    EXPECT_EQ(player.CurrentGroupIndex(), 0);
    EXPECT_EQ(hooks.DisplayedLines(), lines + 1);

    // This load leaves the position alone but empties the group list, and the empty list is what
    // the jump reports.
    player.Load(MakeFolder("empty", {}), "JPG", hooks);
    player.NextGroup(hooks);
    EXPECT_EQ(hooks.LastLine(), "⛔ No groups available.");
}

TEST_P(PlayerTest, DeletedFileIsReportedOnEveryTickWithoutWaiting) {
    const std::string folder = MakeFolder("vanishing", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}, {"c.jpg", 8, 8}}, true);
    PlayStopped(folder);
    // With four threads b.jpg may already be decoded ahead, yet its absence must still be
    // reported.
    fs::remove(folder + "/b.jpg");
    hooks.delay = "3000";

    const auto start = std::chrono::steady_clock::now();
    player.Tick(hooks);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(hooks.LastLine(), "⛔ File not found: " + folder + "/b.jpg");
    hooks.delay = "1";
    player.Tick(hooks);
    // The failed tick still moved on to position 1, so one missing file doesn't hold up playback.
    EXPECT_EQ(player.CurrentIndex(), 2);
    EXPECT_EQ(hooks.LastLine(), "🎞 Displayed image: " + Entry(folder, "c.jpg", 8, 8));
}

// ---- Frames decoded ahead -------------------------------------------------------------

// While one frame is shown the next ones decode on the workers. What is shown
// is always the entry at the position and the file as it is then: a step
// against the way playback went, or a file rewritten meanwhile, is decoded
// anew.
TEST_P(PlayerTest, FramesDecodedAheadNeverStandInForAnotherEntryOrFile) {
    const std::string folder = MakeFolder("solid", {}, true);
    // Each k from 0 to 5 gets its own colour, for example (40, 200, 210) for 1, which identifies
    // the frame shown. PNG keeps these values exactly, so they can be compared for equality.
    const auto colour = [](int k) { return Color32(std::uint8_t(40 * k), 200, std::uint8_t(250 - 40 * k)); };
    for (int k = 0; k < 6; ++k)
        fixtures::WritePng(folder + "/f" + std::to_string(k) + ".png", fixtures::SolidBitmap(6, 4, colour(k)));
    const auto shown = [&] { return hooks.shown.PixelS(0, 0) & 0xFFFFFFu; };

    hooks.folder = folder;
    player.Play(kPlayPngs, hooks);  // shows f0, decodes the next ones ahead
    player.Tick(hooks);
    EXPECT_EQ(shown(), colour(1) & 0xFFFFFFu);
    player.Step(StepButton::Back1, hooks);  // against the way the frames ahead went
    EXPECT_EQ(player.CurrentIndex(), 0);
    EXPECT_EQ(shown(), colour(0) & 0xFFFFFFu);
    EXPECT_EQ(hooks.LastLine(), "🎞 Displayed image: " + Entry(folder, "f0.png", 6, 4));

    player.Tick(hooks);  // f1 again; f2 and on decode ahead
    // Another size: a rewrite within the clock's tick shows in the file's size.
    fixtures::WritePng(folder + "/f2.png", fixtures::SolidBitmap(60, 40, colour(5)));
    player.Tick(hooks);
    EXPECT_EQ(player.CurrentIndex(), 2);
    EXPECT_EQ(shown(), colour(5) & 0xFFFFFFu);
    // f5 has the same colour but is 6 wide, so the width proves that this is the rewritten f2.
    EXPECT_EQ(hooks.shown.Width(), 60);
}

}  // namespace
}  // namespace quorvale
