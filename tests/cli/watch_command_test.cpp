// quorvale-cli watch as a real process beside stand-ins for capture
// programs: one preview per capture made from the complete file, one line
// with the complete file's facts, nothing opened while a file is written,
// Memo.txt after each, stop signals, the folder going. Each test acts when
// the program's output says it may (waits for events, never for a time).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../report/NightFixtures.h"
#include "../support/CaptureProgram.h"
#include "../support/ChildPeakMemory.h"
#include "../support/CommandLineRunner.h"
#include "../support/FileBytes.h"
#include "../support/SmallTmpfs.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/FolderNotices.h"
#include "platform/TextEncoding.h"
#include "ser/PreviewNaming.h"

namespace quorvale::testing {
namespace {

const std::string kDegree = "\xC2\xB0";

// `frames` frames of a still planet at 100 frames a second, with the trailer.
SerCaptureBuilder Planet(int frames, int seconds = 0) {
    SerCaptureBuilder c = StillPlanet(frames, kNightStart + seconds * kSerTicksPerSecond);
    for (int f = 0; f < frames; ++f)
        c.Timestamps.push_back(kNightStart + seconds * kSerTicksPerSecond + f * kSerTicksPerSecond / 100);
    return c;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

std::vector<std::string> Previews(const std::string& dir) {
    std::vector<std::string> names = ListFolder(dir);
    std::erase_if(names, [](const std::string& n) { return n.rfind("SER-Time=", 0) != 0; });
    return names;
}

bool LeftTemporaryFiles(const std::string& dir) {
    const std::vector<std::string> names = ListFolder(dir);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.rfind(".quorvale-part-", 0) == 0; });
}

// The text of Memo.txt, as the log's lines.
std::vector<std::string> MemoLines(const std::string& dir) {
    std::string text = ReadWholeFile(JoinPath(dir, "Memo.txt"));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

std::size_t CardsOn(const std::string& page) {
    std::size_t cards = 0;
    for (std::size_t at = 0; (at = page.find("<article class=\"card\"", at)) != std::string::npos; ++at) ++cards;
    return cards;
}

// The page's bytes once it holds `cards` cards, as the notices of its folder
// tell it is rewritten; the limit only ends a failing test.
std::string PageWith(FolderNotices& notices, const std::string& path, std::size_t cards) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::string page = ReadWholeFile(path);
        if (CardsOn(page) == cards || std::chrono::steady_clock::now() > end) return page;
        notices.Wait(std::chrono::milliseconds(1000));
    }
}

// The page as check_page.py finds it: valid HTML (html5lib, strict), a card
// per ".ser" file of the folder, pictures and charts on each capture's.
std::string PageProblems(const std::string& page, const std::string& dir) {
    TempFolder copy;
    const std::string path = copy.Write("page.html", page);
    const CommandResult check = RunProcess(QUORVALE_PYTHON3, {QUORVALE_CHECK_PAGE, "parse", path, dir});
    return check.status == 0 ? std::string() : check.out + check.err;
}

bool PageNames(const std::string& page, const std::vector<std::string>& names) {
    std::size_t at = 0;
    for (const std::string& name : names) {
        at = page.find("<h2>" + name + "</h2>", at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// A capture written elsewhere and moved into `dir` whole, as a program that
// writes under another name does.
void MoveIn(const TempFolder& elsewhere, const std::string& dir, const std::string& name,
            const SerCaptureBuilder& capture) {
    ASSERT_TRUE(capture.Write(elsewhere.Path(name)));
    std::filesystem::rename(elsewhere.Path(name), JoinPath(dir, name));
}

// Steps taken as the watch's output comes: each runs once, in order, when
// its count of lines has arrived on standard output (0: once the watch says
// on standard error that it is watching).
class Script {
public:
    Script& When(std::size_t lines, std::function<void(pid_t)> step) {
        steps_.push_back({lines, std::move(step)});
        return *this;
    }
    // Sends `signal` once `lines` lines have come.
    Script& StopWhen(std::size_t lines, int signal = SIGTERM) {
        return When(lines, [signal](pid_t pid) { ::kill(pid, signal); });
    }

    ProcessOptions Options(std::vector<std::string> environment = {}) {
        ProcessOptions options;
        options.Environment = std::move(environment);
        options.OnOutput = [this](pid_t pid, const CommandResult& soFar) {
            const bool watching = soFar.err.find("watching") != std::string::npos;
            const std::size_t lines = std::size_t(std::count(soFar.out.begin(), soFar.out.end(), '\n'));
            try {
                while (next_ < steps_.size() && watching && lines >= steps_[next_].Lines) steps_[next_++].Step(pid);
            } catch (const std::exception& error) {
                // A step that cannot be taken ends the watch, and the test.
                ADD_FAILURE() << error.what();
                next_ = steps_.size();
                ::kill(pid, SIGKILL);
            }
        };
        return options;
    }

private:
    struct Step {
        std::size_t Lines;
        std::function<void(pid_t)> Step;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

CommandResult Watch(const std::vector<std::string>& args, Script& script) {
    std::vector<std::string> words{"watch"};
    words.insert(words.end(), args.begin(), args.end());
    return RunProcess(QUORVALE_CLI_PATH, words, script.Options());
}

struct UsageCase {
    const char* Name;
    std::vector<std::string> Args;  // "DIR" and "DIR2" stand for two folders
    std::string Message;
};

class WatchUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(WatchUsage, IsRefusedBeforeAnythingIsWatched) {
    TempFolder a, b;
    std::vector<std::string> args{"watch"};
    for (const std::string& arg : GetParam().Args)
        args.push_back(arg == "DIR" ? a.Path() : arg == "DIR2" ? b.Path() : arg);
    const CommandResult result = RunInProcess(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "quorvale-cli: " + GetParam().Message + "\nTry 'quorvale-cli watch --help'.\n");
    EXPECT_TRUE(ListFolder(a.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchUsage,
    ::testing::Values(
        UsageCase{"NoFolder", {}, "no folder given"},
        UsageCase{"TwoFolders", {"DIR", "DIR2"}, "watch takes one folder"},
        UsageCase{"StretchAlone", {"--stretch", "DIR"}, "--stretch works with --colour only"},
        UsageCase{"SettleZero", {"--settle", "0", "DIR"}, "--settle must be a whole number from 1 to 3600, not '0'"},
        UsageCase{
            "SettleText", {"--settle=soon", "DIR"}, "--settle must be a whole number from 1 to 3600, not 'soon'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A folder that is not there is a job that fails, as for every command.
TEST(WatchUsage, AMissingFolderFailsNamingIt) {
    const CommandResult result = RunInProcess({"watch", "/nonexistent/night"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorvale-cli: /nonexistent/night: cannot read folder: No such file or directory\n");
}

// The slow writer, one under a temporary name and one moved in whole: one
// preview and one line each, made from the complete file, and no open of a
// file while it was written.
TEST(CliWatch, EachCaptureOnceFromTheCompleteFile) {
    TempFolder dir, elsewhere, reference;
    std::unique_ptr<CaptureProgram> slow, renamed;
    const SerCaptureBuilder a = Planet(12, 0), b = Planet(4, 60), c = Planet(6, 120);
    bool watched = true;
    Script script;
    script
        .When(0,
              [&](pid_t) {
                  slow = std::make_unique<CaptureProgram>(dir.Path("a.ser"), a);
                  slow->WriteFrames(0, 6);
                  watched = watched && slow->Watched();
                  // Moved in after a.ser was begun: its line comes once
                  // everything told before it is taken in.
                  MoveIn(elsewhere, dir.Path(), "b.ser", b);
              })
        .When(1,
              [&](pid_t) {
                  EXPECT_EQ(CaptureProgram::OpensWhileWriting(), 0);
                  slow->WriteFrames(6, 12);
                  slow->Finish();
              })
        .When(2,
              [&](pid_t) {
                  renamed = std::make_unique<CaptureProgram>(dir.Path("c.ser.part"), c);
                  watched = watched && renamed->Watched();
                  renamed->WriteFrames(0, 6);
                  renamed->Finish();
                  EXPECT_EQ(CaptureProgram::OpensWhileWriting(), 0);
                  std::filesystem::rename(dir.Path("c.ser.part"), dir.Path("c.ser"));
              })
        .StopWhen(3, SIGINT);
    const CommandResult run = Watch({"--colour", dir.Path()}, script);
    EXPECT_EQ(run.status, 130) << run.err;
    if (!watched) std::cerr << "(no write lease here: opens while writing are not counted)\n";

    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_NE(lines[0].find(" b.ser: 4 frames, 100.00 frames/s, no dropped frames, sharpness "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" a.ser: 12 frames, 100.00 frames/s, no dropped frames, sharpness "), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(" c.ser: 6 frames, 100.00 frames/s"), std::string::npos) << lines[2];
    EXPECT_NE(lines[0].find("(the night's best), no warnings"), std::string::npos) << lines[0];

    // The previews of `previews --colour` over the same files, numbered in
    // the order they were complete.
    const std::vector<std::string> previews = Previews(dir.Path());
    ASSERT_EQ(previews.size(), 3u);
    for (const char* name : {"a.ser", "b.ser", "c.ser"})
        std::filesystem::copy_file(dir.Path(name), reference.Path(name));
    const CommandResult made = RunProcess(QUORVALE_CLI_PATH, {"previews", "--colour", reference.Path()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> expected = Previews(reference.Path());
    ASSERT_EQ(expected.size(), 3u);
    // The preview numbered `number` among `names`.
    const auto numbered = [](const std::vector<std::string>& names, const std::string& number) {
        const auto found = std::find_if(names.begin(), names.end(), [&number](const std::string& name) {
            return name.substr(name.find(kDegree) + kDegree.size()) == number + ".jpg";
        });
        return found == names.end() ? std::string() : *found;
    };
    // previews numbers a, b, c by name; the watch by when they were complete.
    const std::pair<std::string, std::string> same[] = {{"1", "2"}, {"2", "1"}, {"3", "3"}};
    for (const auto& numbers : same) {
        const std::string w = numbered(previews, numbers.first), p = numbered(expected, numbers.second);
        ASSERT_FALSE(w.empty() || p.empty());
        EXPECT_EQ(ReadWholeFile(dir.Path(w)), ReadWholeFile(reference.Path(p))) << w;
    }
    EXPECT_EQ(MemoLines(dir.Path()),
              (std::vector<std::string>{
                  "Processing SER file: " + dir.Path("b.ser"), "Detected Width: 64 | Height: 48 | Pixel Depth: 8",
                  "Processing SER file: " + dir.Path("a.ser"), "Processing SER file: " + dir.Path("c.ser")}));
    EXPECT_FALSE(LeftTemporaryFiles(dir.Path()));
}

// A capture abandoned half-way and never finished counts once it has been
// left alone for the settle time, and not a moment before: the first open
// comes at least that long after the last write.
TEST(CliWatch, AnAbandonedCaptureCountsOnceSettled) {
    TempFolder dir, elsewhere;
    std::unique_ptr<CaptureProgram> abandoned;
    Script script;
    script
        .When(0,
              [&](pid_t) {
                  abandoned = std::make_unique<CaptureProgram>(dir.Path("a.ser"), Planet(10));
                  abandoned->WriteFrames(0, 4);
              })
        .When(1,
              [&](pid_t) {
                  if (abandoned->Watched()) {
                      EXPECT_EQ(CaptureProgram::OpensWhileWriting(), 1);
                      EXPECT_GE(CaptureProgram::FirstOpenNs() - abandoned->LastWriteNs(), 1'000'000'000);
                  }
                  // The program dies now: the system closes the file, which
                  // changes nothing.
                  abandoned->Close();
                  MoveIn(elsewhere, dir.Path(), "b.ser", Planet(2));
              })
        .StopWhen(2);
    const CommandResult run = Watch({"--settle", "1", dir.Path()}, script);
    EXPECT_EQ(run.status, 143) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_NE(lines[0].find(" a.ser: 0 frames, no time stamps, no frame to measure, no warnings"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" b.ser: 2 frames"), std::string::npos) << lines[1];
    EXPECT_EQ(Previews(dir.Path()).size(), 2u);
}

// The captures there at the start first, in name order, numbered as
// `previews` would number them; with --new they are left alone and the
// numbers go on after them.
TEST(CliWatch, CapturesThereAtTheStartComeFirstUnlessOnlyNewOnesAreWanted) {
    for (const bool onlyNew : {false, true}) {
        TempFolder dir, elsewhere;
        for (const char* name : {"c.ser", "a.ser", "b.ser"}) {
            ASSERT_TRUE(Planet(2).Write(dir.Path(name)));
            const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path(name).c_str(), old, 0), 0);
        }
        Script script;
        script.When(onlyNew ? 0 : 3, [&](pid_t) { MoveIn(elsewhere, dir.Path(), "d.ser", Planet(2)); })
            .StopWhen(onlyNew ? 1 : 4);
        std::vector<std::string> args{dir.Path()};
        if (onlyNew) args.insert(args.begin(), "--new");
        const CommandResult run = Watch(args, script);
        EXPECT_EQ(run.status, 143) << run.err;
        std::vector<std::string> names;
        for (const std::string& line : Lines(run.out)) names.push_back(line.substr(9, 5));
        const std::vector<std::string> wantNames =
            onlyNew ? std::vector<std::string>{"d.ser"} : std::vector<std::string>{"a.ser", "b.ser", "c.ser", "d.ser"};
        EXPECT_EQ(names, wantNames);
        std::vector<std::string> numbers;
        for (const std::string& name : Previews(dir.Path())) numbers.push_back(name.substr(name.find(kDegree) + 2));
        std::sort(numbers.begin(), numbers.end());
        const std::vector<std::string> wantNumbers =
            onlyNew ? std::vector<std::string>{"4.jpg"} : std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"};
        EXPECT_EQ(numbers, wantNumbers);
    }
}

// A capture that changes after it was handled is handled again: its line
// again, its preview replaced, still one.
TEST(CliWatch, ACaptureWrittenAgainIsHandledAgain) {
    TempFolder dir, elsewhere;
    Script script;
    script.When(0, [&](pid_t) { MoveIn(elsewhere, dir.Path(), "a.ser", Planet(3)); })
        .When(1,
              [&](pid_t) {
                  // Grown by more frames, as a program appending to it would.
                  const SerCaptureBuilder longer = Planet(5);
                  const int fd = ::open(dir.Path("a.ser").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                  ASSERT_GE(fd, 0);
                  const std::string bytes = longer.Bytes();
                  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
                  ::close(fd);
              })
        .When(2,
              [&](pid_t) {
                  // Replaced by a version of another time, moved over it: the
                  // preview's name changes, and the old one goes.
                  ASSERT_TRUE(Planet(4).Write(elsewhere.Path("a.ser")));
                  const timespec later[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
                  ASSERT_EQ(::utimensat(AT_FDCWD, elsewhere.Path("a.ser").c_str(), later, 0), 0);
                  std::filesystem::rename(elsewhere.Path("a.ser"), dir.Path("a.ser"));
              })
        .StopWhen(3);
    const CommandResult run = Watch({dir.Path()}, script);
    EXPECT_EQ(run.status, 143) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_NE(lines[0].find(" a.ser: 3 frames"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" a.ser (again): 5 frames"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" a.ser (again): 4 frames"), std::string::npos) << lines[2];
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("a.ser").c_str(), &st), 0);
    EXPECT_EQ(Previews(dir.Path()), std::vector<std::string>{PreviewFileName(FileTimestamp(st.st_mtime), "1")});
}

// On a terminal a name is shown as `ls -b` shows it: one made to recolour
// the screen is shown, not obeyed.
TEST(CliWatch, NamesAreEscapedOnATerminal) {
    TempFolder dir;
    ASSERT_TRUE(Planet(2).Write(dir.Path("red\033[31m.ser")));
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path("red\033[31m.ser").c_str(), old, 0), 0);
    bool stopped = false;
    const std::string shown =
        RunOnTerminal(QUORVALE_CLI_PATH, {"watch", dir.Path()}, [&stopped](pid_t pid, const std::string& soFar) {
            if (!stopped && soFar.find(" frames") != std::string::npos) {
                stopped = true;
                ::kill(pid, SIGTERM);
            }
        });
    EXPECT_NE(shown.find(" red\\033[31m.ser: 2 frames"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\033'), std::string::npos);
}

// A capture that cannot be read gets its ERROR line, and the watch goes on.
TEST(CliWatch, ACaptureThatCannotBeReadIsToldAndTheWatchGoesOn) {
    TempFolder dir, elsewhere;
    Script script;
    script
        .When(0,
              [&](pid_t) {
                  elsewhere.Write("bad.ser", "not a capture at all\n");
                  std::filesystem::rename(elsewhere.Path("bad.ser"), dir.Path("bad.ser"));
              })
        .When(1, [&](pid_t) { MoveIn(elsewhere, dir.Path(), "good.ser", Planet(2)); })
        .StopWhen(2);
    const CommandResult run = Watch({dir.Path()}, script);
    EXPECT_EQ(run.status, 143) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].substr(8),
              " ERROR: " + dir.Path("bad.ser") + ": not a SER file (it does not start with \"LUCAM-RECORDER\")");
    EXPECT_NE(lines[1].find(" good.ser: 2 frames"), std::string::npos) << lines[1];
    EXPECT_EQ(Previews(dir.Path()).size(), 1u);
}

struct StopCase {
    const char* Name;
    int Signal;
};

class CliWatchStop : public ::testing::TestWithParam<StopCase> {};

// A stop signal, while a capture is being written and others wait their
// turn, ends the watch after the capture in hand with everything written:
// Memo.txt has exactly the captures told, each has its preview, the one
// being written none, and nothing is left half-written.
TEST_P(CliWatchStop, EndsAfterTheCaptureInHandWithEverythingWhole) {
    TempFolder dir, elsewhere;
    std::unique_ptr<CaptureProgram> writing;
    Script script;
    script
        .When(0,
              [&](pid_t) {
                  writing = std::make_unique<CaptureProgram>(dir.Path("z.ser"), Planet(8));
                  writing->WriteFrames(0, 3);
                  for (int i = 0; i < 30; ++i) {
                      char name[32];
                      std::snprintf(name, sizeof name, "c%02d.ser", i);
                      ASSERT_TRUE(Planet(2).Write(elsewhere.Path(name)));
                  }
                  for (int i = 0; i < 30; ++i) {
                      char name[32];
                      std::snprintf(name, sizeof name, "c%02d.ser", i);
                      std::filesystem::rename(elsewhere.Path(name), dir.Path(name));
                  }
              })
        .StopWhen(1, GetParam().Signal);
    const CommandResult run = Watch({"--report", dir.Path()}, script);
    EXPECT_EQ(run.status, 128 + GetParam().Signal) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_LT(lines.size(), 30u);
    std::vector<std::string> told, logged;
    for (const std::string& line : lines) told.push_back(dir.Path(line.substr(9, 7)));
    for (const std::string& line : MemoLines(dir.Path()))
        if (line.rfind("Processing SER file: ", 0) == 0) logged.push_back(line.substr(21));
    EXPECT_EQ(logged, told);
    EXPECT_EQ(Previews(dir.Path()).size(), lines.size());
    EXPECT_FALSE(LeftTemporaryFiles(dir.Path()));
    // The page holds exactly the captures told: checked against a folder of
    // those alone.
    TempFolder toldOnly;
    for (const std::string& path : told) std::filesystem::copy_file(path, toldOnly.Path(ExtractFileName(path)));
    EXPECT_EQ(PageProblems(ReadWholeFile(dir.Path("Quorvale-report.html")), toldOnly.Path()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CliWatchStop,
                         ::testing::Values(StopCase{"Sigint", SIGINT}, StopCase{"Sigterm", SIGTERM},
                                           StopCase{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Under nohup a hang-up (the SSH connection dropped) leaves the night's
// watch going.
TEST(CliWatchStop, NohupKeepsAHangUpFromEndingIt) {
    TempFolder dir, elsewhere;
    Script script;
    script
        .When(0,
              [&](pid_t pid) {
                  ::kill(pid, SIGHUP);
                  MoveIn(elsewhere, dir.Path(), "a.ser", Planet(2));
              })
        .StopWhen(1);
    ProcessOptions options = script.Options();
    options.Launcher = {"nohup"};
    const CommandResult run = RunProcess(QUORVALE_CLI_PATH, {"watch", dir.Path()}, options);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 1u);
}

// ---- The report page -------------------------------------------------------------------

// The page rewritten after each capture (valid HTML, every card in the
// page's order, reloading every 30 s while the watch goes on), and at the
// end the very page `report DIR` writes.
TEST(CliWatchReport, ThePageFollowsTheNightAndEndsAsReportWritesIt) {
    TempFolder dir, elsewhere, reference;
    const std::string page = dir.Path("Quorvale-report.html");
    FolderNotices notices(dir.Path(), [](std::string_view name) { return name == "Quorvale-report.html"; });
    Script script;
    script.When(0, [&](pid_t) { MoveIn(elsewhere, dir.Path(), "b.ser", Planet(6, 600)); })
        .When(1,
              [&](pid_t) {
                  const std::string now = PageWith(notices, page, 1);
                  EXPECT_EQ(PageProblems(now, dir.Path()), "");
                  EXPECT_NE(now.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
                  // Started earlier, so first on the page; a file that is no
                  // capture last.
                  MoveIn(elsewhere, dir.Path(), "c.ser", Planet(4, 0));
                  elsewhere.Write("notes.ser", "not a capture\n");
                  std::filesystem::rename(elsewhere.Path("notes.ser"), dir.Path("notes.ser"));
              })
        .When(3, [&](pid_t pid) {
            const std::string now = PageWith(notices, page, 3);
            EXPECT_EQ(PageProblems(now, dir.Path()), "");
            EXPECT_TRUE(PageNames(now, {"c.ser", "b.ser", "notes.ser"}));
            ::kill(pid, SIGTERM);
        });
    const CommandResult run = Watch({"--colour", "--report", dir.Path()}, script);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 3u);

    const std::string last = ReadWholeFile(page);
    EXPECT_EQ(last.find("http-equiv"), std::string::npos);
    const CommandResult report =
        RunProcess(QUORVALE_CLI_PATH, {"report", "-o", reference.Path("page.html"), dir.Path()});
    EXPECT_EQ(report.status, 1) << report.err;  // notes.ser is no capture
    EXPECT_EQ(last, ReadWholeFile(reference.Path("page.html")));
}

// ---- Memory -------------------------------------------------------------------------------

// The watch's peak memory over `captures` small captures moved in fifty at a
// time, each batch once the last is told, the page kept.
std::uint64_t PeakOver(int captures) {
    TempFolder dir, elsewhere;
    const SerCaptureBuilder planet = Planet(2);
    const auto name = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "c%04d.ser", i);
        return std::string(text);
    };
    for (int i = 0; i < captures; ++i)
        if (!planet.Write(elsewhere.Path(name(i)))) return 0;
    constexpr int kBatch = 50;
    Script script;
    for (int from = 0; from < captures; from += kBatch)
        script.When(std::size_t(from), [&, from](pid_t) {
            for (int i = from; i < std::min(captures, from + kBatch); ++i)
                std::filesystem::rename(elsewhere.Path(name(i)), dir.Path(name(i)));
        });
    script.StopWhen(std::size_t(captures));
    const CommandResult run = Watch({"--report", dir.Path()}, script);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(Lines(run.out).size(), std::size_t(captures));
    EXPECT_EQ(CardsOn(ReadWholeFile(dir.Path("Quorvale-report.html"))), std::size_t(captures));
    return run.peak;
}

// Memory stays flat through a night: a thousand captures take no more than a
// hundred but for the few hundred bytes each keeps of its place in the run
// and on the page (a kibibyte each is the bound here).
TEST(CliWatchMemory, FlatOverAThousandCaptures) {
    if (!MeasuresMemory()) GTEST_SKIP() << "sanitizers' memory is no measure";
    const std::uint64_t hundred = PeakOver(100), thousand = PeakOver(1000);
    ASSERT_GT(hundred, 0u);
    std::cerr << "peak over 100 captures " << hundred / 1024 << " KiB, over 1000 " << thousand / 1024 << " KiB\n";
    EXPECT_LT(thousand, hundred + 900 * 1024 + 1024 * 1024);
}

// The folder removed, or its disk unmounted (unplugged), ends the watch with
// a message naming it.
TEST(CliWatchEnds, TheFolderGoing) {
    TempFolder parent, output;
    const std::string dir = parent.Path("night");
    std::filesystem::create_directory(dir);
    Script script;
    script.When(0, [&](pid_t) { std::filesystem::remove(dir); });
    const CommandResult run = Watch({"-o", output.Path(), dir}, script);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("quorvale-cli: " + dir + ": the folder is gone"), std::string::npos) << run.err;
}

TEST(CliWatchEnds, TheDiskUnmounted) {
    SmallTmpfs disk(1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    Script script;
    script.When(0, [&](pid_t) { ASSERT_TRUE(Planet(2).Write(disk.Path("a.ser"))); }).When(1, [&](pid_t) {
        ASSERT_EQ(::umount2(disk.Path().c_str(), MNT_DETACH), 0);
    });
    const CommandResult run = Watch({disk.Path()}, script);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 1u);
    EXPECT_NE(run.err.find(disk.Path() + ": the folder is gone"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorvale::testing
