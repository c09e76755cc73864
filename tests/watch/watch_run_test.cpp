// The watch's rules, driven event by event on a folder and a clock of the
// test's own: when a capture is complete, which number it takes, when the
// night so far is written. No real time passes.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeWatchFolder.h"
#include "watch/WatchRun.h"

namespace quorvale::testing {
namespace {

struct Completed {
    std::string Name;
    int Number = 0;
    std::string Counter;
    bool Again = false, Settled = false;
    milliseconds At{};
    std::size_t Size = 0;
    bool Writing = false;  // a writer still held it
};

class RecordingHooks : public WatchHooks {
public:
    explicit RecordingHooks(FakeWatchFolder& folder) : folder_(folder) {}

    void Complete(const CompleteCapture& c) override {
        const FakeWatchFolder::File* f = folder_.Find(c.Name);
        completed.push_back({c.Name, c.Number, c.Counter, c.Again, c.Settled, folder_.Elapsed(),
                             f ? f->Bytes.size() : 0, f && f->Writing});
        EXPECT_EQ(c.Identity.Size, (long long)(f ? f->Bytes.size() : 0)) << c.Name;
        if (stopAfter > 0 && int(completed.size()) >= stopAfter) stop = true;
    }
    void Removed(const std::string& name, int number) override { removed.emplace_back(name, number); }
    void Publish() override { published.push_back({folder_.Elapsed(), completed.size()}); }
    // A runaway loop ends the test rather than hanging it.
    bool GoOn() override { return !stop && !folder_.Stopped() && folder_.Waits() < 100'000; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Completed& c : completed) names.push_back(c.Name);
        return names;
    }

    std::vector<Completed> completed;
    std::vector<std::pair<std::string, int>> removed;
    std::vector<std::pair<milliseconds, std::size_t>> published;  // when, and after how many completions
    int stopAfter = 0;
    bool stop = false;

private:
    FakeWatchFolder& folder_;
};

WatchSettings Settings() {
    WatchSettings s;
    s.Settle = seconds(10);
    s.Poll = seconds(2);
    s.PublishEvery = seconds(30);
    return s;
}

// ---- Writers ---------------------------------------------------------------------

// How the stand-ins for capture programs end a capture of 6 frames written
// one a second from 0 s.
enum class Ending {
    CountAndTrailerThenClose,   // the count into the header and the trailer appended, then closed (6 s)
    RenamedWhenDone,            // written as "<name>.part" and renamed at the end (6 s)
    ClosedAndReopenedForCount,  // closed at 6 s, opened again for the count at 7 s, closed at 8 s
    DiesHalfWay,                // after 3 frames the program dies: the system closes the file (3 s)
    HangsHalfWay,               // after 3 frames it stops writing and keeps the file open
};

struct WriterCase {
    const char* Name;
    Ending How;
    std::optional<milliseconds> Complete;  // when a close (or rename) completes it, the notices trusted
    milliseconds LastChange;               // when the file last changed
    std::size_t Frames;                    // frames the completed file holds
};

void ScheduleWriter(FakeWatchFolder& folder, const std::string& name, Ending how) {
    const std::string file = how == Ending::RenamedWhenDone ? name + ".part" : name;
    const int frames = how == Ending::DiesHalfWay || how == Ending::HangsHalfWay ? 3 : 6;
    folder.At(seconds(0), [&folder, file] { folder.Create(file, SmallHeader(0)); });
    for (int i = 0; i < frames; ++i)
        folder.At(seconds(i + 1) - milliseconds(500), [&folder, file, i] { folder.Append(file, SmallFrame(i)); });
    switch (how) {
        case Ending::CountAndTrailerThenClose:
        case Ending::RenamedWhenDone:
            folder.At(seconds(6), [&folder, file, name, how] {
                folder.Patch(file, 38, std::string("\x06\0\0\0", 4));
                folder.Append(file, SmallTrailer(6));
                folder.Close(file);
                if (how == Ending::RenamedWhenDone) folder.Rename(file, name);
            });
            break;
        case Ending::ClosedAndReopenedForCount:
            folder.At(seconds(6), [&folder, file] { folder.Close(file); });
            folder.At(seconds(7), [&folder, file] {
                folder.Open(file);
                folder.Patch(file, 38, std::string("\x06\0\0\0", 4));
            });
            folder.At(seconds(8), [&folder, file] { folder.Close(file); });
            break;
        case Ending::DiesHalfWay:
            folder.At(seconds(3), [&folder, file] { folder.Close(file); });
            break;
        case Ending::HangsHalfWay:
            break;
    }
}

class Writers : public ::testing::TestWithParam<std::tuple<WriterCase, bool>> {};

// Exactly one completion per capture, of the whole file, never judged from
// a header while the writer still had it open; on a local disk at the
// moment it is closed, on a share (listing only) once it has settled.
TEST_P(Writers, EachCaptureIsCompleteOnceAndWhole) {
    const auto& [writer, trusted] = GetParam();
    FakeWatchFolder folder(trusted);
    RecordingHooks hooks(folder);
    ScheduleWriter(folder, "jupiter.ser", writer.How);
    folder.StopAt(seconds(60));
    EXPECT_EQ(RunWatch(Settings(), folder, folder, hooks), WatchEnd::Stopped);

    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"jupiter.ser"});
    const Completed& c = hooks.completed[0];
    EXPECT_EQ(c.Number, 1);
    EXPECT_EQ(c.Counter, "1");
    EXPECT_FALSE(c.Again);
    EXPECT_EQ(c.Size, folder.Find("jupiter.ser")->Bytes.size()) << "made from the complete file";
    const std::size_t trailer = writer.Frames == 6 && writer.How != Ending::ClosedAndReopenedForCount ? 48 : 0;
    EXPECT_EQ(c.Size, 178 + 8 * writer.Frames + trailer);
    // Only a file left alone for the settle time is read while still open.
    for (const auto& [name, at] : folder.ReadsWhileWriting()) EXPECT_GE(at, writer.LastChange + seconds(10)) << name;
    if (trusted && writer.Complete) {
        EXPECT_FALSE(c.Settled);
        EXPECT_EQ(c.At, *writer.Complete) << "complete as it is closed";
    } else {
        // Left alone for the settle time, seen within a poll interval or two
        // (one to be listed, one to be looked at again).
        EXPECT_TRUE(c.Settled);
        EXPECT_GE(c.At, writer.LastChange + seconds(10));
        EXPECT_LE(c.At, writer.LastChange + seconds(10) + seconds(4));
    }
    EXPECT_FALSE(c.Writing && !c.Settled);
    ASSERT_FALSE(hooks.published.empty());
    EXPECT_EQ(hooks.published.front().second, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, Writers,
    ::testing::Combine(
        ::testing::Values(WriterCase{"CountAndTrailer", Ending::CountAndTrailerThenClose, seconds(6), seconds(6), 6},
                          WriterCase{"RenamedWhenDone", Ending::RenamedWhenDone, seconds(6), seconds(6), 6},
                          WriterCase{"ReopenedForCount", Ending::ClosedAndReopenedForCount, seconds(8), seconds(7), 6},
                          WriterCase{"DiesHalfWay", Ending::DiesHalfWay, std::nullopt, milliseconds(2500), 3},
                          WriterCase{"HangsHalfWay", Ending::HangsHalfWay, std::nullopt, milliseconds(2500), 3}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_Notified" : "_Polled");
    });

// ---- The captures there at the start ------------------------------------------------

TEST(WatchStart, CapturesThereFirstInNameOrderThenTheOneStillBeingWritten) {
    FakeWatchFolder folder;
    folder.Existing("b.ser", SmallCapture(2), seconds(600));
    folder.Existing("a.ser", SmallCapture(2), seconds(600));
    folder.Existing("c.ser", SmallHeader(0) + SmallFrame(1), seconds(300));  // cut short long ago
    folder.Existing("d.ser", SmallHeader(0), seconds(2));                    // the capture in progress
    folder.At(seconds(1), [&folder] {
        folder.Open("d.ser");
        folder.Append("d.ser", SmallFrame(1));
    });
    folder.At(seconds(3), [&folder] {
        folder.Patch("d.ser", 38, std::string("\x01\0\0\0", 4));
        folder.Close("d.ser");
    });
    folder.At(seconds(20), [&folder] { folder.MoveIn("e.ser", SmallCapture(1)); });
    folder.StopAt(seconds(30));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);

    ASSERT_EQ(hooks.Names(), (std::vector<std::string>{"a.ser", "b.ser", "c.ser", "d.ser", "e.ser"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hooks.completed[i].At, seconds(0));
        EXPECT_TRUE(hooks.completed[i].Settled) << "left alone long enough before the start";
    }
    EXPECT_EQ(hooks.completed[3].At, seconds(3));
    EXPECT_FALSE(hooks.completed[3].Settled);
    std::vector<int> numbers;
    for (const Completed& c : hooks.completed) numbers.push_back(c.Number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(folder.ReadsWhileWriting().empty());
    // One update of the night for the captures found together, one for each later.
    ASSERT_EQ(hooks.published.size(), 3u);
    EXPECT_EQ(hooks.published[0], std::make_pair(milliseconds(0), std::size_t(3)));
}

// With --new the captures there are left alone, and keep their numbers:
// one that changes later (the capture in progress) gets its own.
TEST(WatchStart, OnlyNewLeavesThoseThereUnlessTheyChange) {
    FakeWatchFolder folder;
    folder.Existing("a.ser", SmallCapture(2), seconds(600));
    folder.Existing("b.ser", SmallHeader(0), seconds(1));
    folder.At(seconds(2), [&folder] {
        folder.Open("b.ser");
        folder.Append("b.ser", SmallFrame(1));
        folder.Patch("b.ser", 38, std::string("\x01\0\0\0", 4));
        folder.Close("b.ser");
    });
    folder.At(seconds(5), [&folder] { folder.MoveIn("c.ser", SmallCapture(1)); });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    WatchSettings settings = Settings();
    settings.OnlyNew = true;
    RunWatch(settings, folder, folder, hooks);

    ASSERT_EQ(hooks.Names(), (std::vector<std::string>{"b.ser", "c.ser"}));
    EXPECT_EQ(hooks.completed[0].Number, 2);
    EXPECT_FALSE(hooks.completed[0].Again);
    EXPECT_EQ(hooks.completed[1].Number, 3);
}

// A share's server whose clock is an hour behind gives a capture still being
// written an old time: only what is seen of it counts there.
TEST(WatchStart, OnAShareTheFilesOwnTimeIsNotTrusted) {
    FakeWatchFolder folder(false);
    folder.ServerClockBehind(seconds(3600));
    folder.Existing("a.ser", SmallHeader(0), seconds(1));
    for (int i = 0; i < 5; ++i) folder.At(seconds(3 * i + 1), [&folder, i] { folder.Append("a.ser", SmallFrame(i)); });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);
    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    EXPECT_GE(hooks.completed[0].At, seconds(13 + 10));
    EXPECT_EQ(hooks.completed[0].Size, 178u + 5 * 8);
}

struct NumberingCase {
    const char* Name;
    int There;                          // captures in the folder at the start
    int Later;                          // captures that come after
    std::vector<std::string> Counters;  // of the first two there, then of the later ones
};

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

// The run `previews` would make over the folder at the start, continued:
// the same width for later numbers, more digits only when a number needs them.
TEST_P(Numbering, ContinuesTheRunOfTheFolderAtTheStart) {
    const NumberingCase& c = GetParam();
    FakeWatchFolder folder;
    char name[32];
    for (int i = 0; i < c.There; ++i) {
        std::snprintf(name, sizeof name, "a%04d.ser", i);
        folder.Existing(name, SmallCapture(1), seconds(600));
    }
    for (int i = 0; i < c.Later; ++i) {
        std::snprintf(name, sizeof name, "b%04d.ser", i);
        folder.At(seconds(60 * (i + 1)), [&folder, n = std::string(name)] { folder.MoveIn(n, SmallCapture(1)); });
    }
    folder.StopAt(seconds(60 * (c.Later + 1)));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);

    ASSERT_EQ(hooks.completed.size(), std::size_t(c.There + c.Later));
    std::vector<std::string> counters;
    for (std::size_t i = 0; i < hooks.completed.size(); ++i)
        if (i < 2 || i >= std::size_t(c.There)) counters.push_back(hooks.completed[i].Counter);
    EXPECT_EQ(counters, c.Counters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    ::testing::Values(NumberingCase{"EmptyFolder", 0, 11, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
                      NumberingCase{"NineThere", 9, 2, {"1", "2", "10", "11"}},
                      NumberingCase{"TwelveThere", 12, 2, {"01", "02", "13", "14"}},
                      NumberingCase{"NinetyNineThere", 99, 2, {"01", "02", "100", "101"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Changes after a capture was handled -------------------------------------------

TEST(WatchChanges, AFileThatGrowsAgainIsHandledAgainUnderItsNumber) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] { folder.MoveIn("a.ser", SmallCapture(1)); });
    folder.At(seconds(5), [&folder] { folder.MoveIn("b.ser", SmallCapture(1)); });
    // Opened for writing and closed with nothing written: no change.
    folder.At(seconds(8), [&folder] {
        folder.Open("a.ser");
        folder.Close("a.ser");
    });
    folder.At(seconds(10), [&folder] {
        folder.Open("a.ser");
        folder.Patch("a.ser", 38, std::string("\x02\0\0\0", 4));
        folder.Append("a.ser", SmallFrame(9));
    });
    folder.At(seconds(12), [&folder] { folder.Close("a.ser"); });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);

    ASSERT_EQ(hooks.Names(), (std::vector<std::string>{"a.ser", "b.ser", "a.ser"}));
    EXPECT_EQ(hooks.completed[2].Number, 1);
    EXPECT_TRUE(hooks.completed[2].Again);
    EXPECT_EQ(hooks.completed[2].At, seconds(12));
    EXPECT_EQ(hooks.completed[2].Size, folder.Find("a.ser")->Bytes.size());
}

TEST(WatchChanges, ARenameWithinTheFolderKeepsTheNumberAndARemovalIsTold) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] { folder.MoveIn("a.ser", SmallCapture(1)); });
    folder.At(seconds(2), [&folder] { folder.MoveIn("b.ser", SmallCapture(1)); });
    folder.At(seconds(5), [&folder] { folder.Rename("a.ser", "Jupiter-a.ser"); });
    folder.At(seconds(7), [&folder] { folder.Remove("b.ser"); });
    // One still being written when it is removed is never complete.
    folder.At(seconds(8), [&folder] { folder.Create("c.ser", SmallHeader(0)); });
    folder.At(seconds(9), [&folder] { folder.Remove("c.ser"); });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);

    ASSERT_EQ(hooks.Names(), (std::vector<std::string>{"a.ser", "b.ser", "Jupiter-a.ser"}));
    EXPECT_EQ(hooks.completed[2].Number, 1);
    EXPECT_TRUE(hooks.completed[2].Again);
    EXPECT_EQ(hooks.removed, (std::vector<std::pair<std::string, int>>{{"a.ser", 1}, {"b.ser", 2}}));
}

// Too many changes at once lose notices: the folder is listed again, and
// what no notice told is found: a new file, one changed since it was handled.
TEST(WatchChanges, LostNoticesListTheFolderAgain) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] { folder.MoveIn("a.ser", SmallCapture(1)); });
    folder.At(seconds(3), [&folder] {
        folder.Existing("b.ser", SmallCapture(1), seconds(0));
        folder.Append("a.ser", SmallFrame(7));
        folder.Overflow();
    });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);

    ASSERT_EQ(hooks.Names(), (std::vector<std::string>{"a.ser", "a.ser", "b.ser"}));
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(hooks.completed[i].Settled);
        EXPECT_GE(hooks.completed[i].At, seconds(13));
        EXPECT_LE(hooks.completed[i].At, seconds(15));
    }
}

// A share's client holding a lease on a capture: the open that would read it
// tells the holder to let go, and it is looked at again a moment later, and
// handled once. Closed and whole: as soon as it is let go.
TEST(WatchChanges, ACaptureClosedButLeasedIsTakenOnceItIsLetGo) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] {
        folder.MoveIn("a.ser", SmallCapture(1));
        folder.Lease("a.ser", 2);
    });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);
    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    EXPECT_FALSE(hooks.completed[0].Settled);
    EXPECT_EQ(hooks.completed[0].At, seconds(5));  // two looks, a poll interval apart
}

// Settled, but leased when its turn comes: taken at the next look.
TEST(WatchChanges, ASettledCaptureLeasedInItsTurnIsTakenAtTheNextLook) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] {
        folder.Create("a.ser", SmallHeader(0) + SmallFrame(1));
        folder.Lease("a.ser");
    });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);
    ASSERT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    EXPECT_TRUE(hooks.completed[0].Settled);
    EXPECT_EQ(hooks.completed[0].At, seconds(11 + 2));
}

// ---- The end of a run ------------------------------------------------------------------

TEST(WatchEnds, AStopEndsAfterTheCaptureInHandWithTheNightWritten) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] {
        for (const char* name : {"a.ser", "b.ser", "c.ser"}) folder.MoveIn(name, SmallCapture(1));
    });
    RecordingHooks hooks(folder);
    hooks.stopAfter = 1;
    EXPECT_EQ(RunWatch(Settings(), folder, folder, hooks), WatchEnd::Stopped);
    EXPECT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    ASSERT_EQ(hooks.published.size(), 1u);
    EXPECT_EQ(hooks.published[0].second, 1u);
}

TEST(WatchEnds, TheFolderGoingEndsTheRun) {
    FakeWatchFolder folder;
    folder.At(seconds(1), [&folder] { folder.MoveIn("a.ser", SmallCapture(1)); });
    folder.At(seconds(4), [&folder] { folder.RemoveFolder(); });
    folder.StopAt(seconds(60));
    RecordingHooks hooks(folder);
    EXPECT_EQ(RunWatch(Settings(), folder, folder, hooks), WatchEnd::FolderGone);
    EXPECT_EQ(folder.Elapsed(), seconds(4));
    EXPECT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    EXPECT_EQ(hooks.published.size(), 1u);
}

// While captures keep coming (a long list at the start) the night so far is
// still written every publish interval, not only at the end.
TEST(WatchEnds, ALongQueueIsPublishedOnTheWay) {
    FakeWatchFolder folder;
    char name[32];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "c%d.ser", i);
        folder.Existing(name, SmallCapture(1), seconds(600));
    }
    folder.StopAt(seconds(1));
    RecordingHooks hooks(folder);
    WatchSettings settings = Settings();
    settings.PublishEvery = milliseconds(0);  // every capture counts as having taken the interval
    RunWatch(settings, folder, folder, hooks);
    EXPECT_EQ(hooks.completed.size(), 10u);
    EXPECT_EQ(hooks.published.size(), 10u);
}

// Nothing pending on a trusted folder: the engine sleeps until told.
TEST(WatchEnds, WaitsWithoutATimeLimitWhenNothingIsPending) {
    FakeWatchFolder folder;
    folder.At(seconds(3600), [&folder] { folder.MoveIn("a.ser", SmallCapture(1)); });
    RecordingHooks hooks(folder);
    RunWatch(Settings(), folder, folder, hooks);
    EXPECT_EQ(hooks.Names(), std::vector<std::string>{"a.ser"});
    EXPECT_LE(folder.Waits(), 6);
}

}  // namespace
}  // namespace quorvale::testing
