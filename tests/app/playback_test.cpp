// The image sequence player through the window: index load, frame display,
// play commands, navigation and the frame delay.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "../player/ImageFixtures.h"
#include "WindowFixture.h"
#include "app/ImageView.h"

namespace quorvale::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedDialogs::Kind;

struct ImageFile {
    std::string name;
    int width;
    int height;
};

class Playback : public WindowFixture {
protected:
    // A sub-folder of the temporary folder holding the given images.
    QString MakeFolder(const QString& name, const std::vector<ImageFile>& files, bool withMemo = false) {
        const QString folder = TempPath(name);
        fs::create_directories(folder.toStdString());
        for (const ImageFile& f : files) {
            const std::string path = (folder + "/").toStdString() + f.name;
            if (QString::fromStdString(f.name).endsWith(".png", Qt::CaseInsensitive))
                fixtures::WritePng(path, f.width, f.height);
            else
                fixtures::WriteJpeg(path, f.width, f.height);
        }
        if (withMemo) fixtures::WriteBytes((folder + "/Memo.txt").toStdString(), "conversion log\r\n");
        return folder;
    }

    static std::string Entry(const QString& folder, const std::string& name, int w, int h) {
        return std::to_string(w) + "x" + std::to_string(h) + "=" + folder.toStdString() + "/" + name;
    }

    // The error box texts shown so far.
    std::vector<QString> Errors() const { return dialogs->Texts(Kind::Error); }

    // Runs a command the way a click does: errors go to the error box.
    void Run(const std::function<void()>& command) { window->RunHandler(command); }

    QString Counter() const { return window->PanelImageCounter->text(); }
    QString GroupInfo() const { return window->PanelGroupInfo->text(); }
    int DisplayedLines() const { return int(LogLines().filter(QStringLiteral("🎞 Displayed image: ")).size()); }
    QString LastLine() const { return LogLines().isEmpty() ? QString() : LogLines().back(); }

    // The index as a table of entries, for the stepping and tick tests: every
    // entry names the same small file.
    void FakeIndex(int count, std::vector<int> starts = {0}) {
        const QString folder = MakeFolder("frames", {{"f.jpg", 4, 4}});
        window->ImageGroups.assign(std::size_t(count), Entry(folder, "f.jpg", 4, 4));
        window->GroupStartIndices = starts;
        window->CurrentIndex = 0;
        window->CurrentGroupIndex = 0;
        window->CurrentGroupKey = "4x4";
    }
};

// ---- Index load ------------------------------------------------------------------

TEST_F(Playback, LoadFormsContiguousGroupsInNameOrder) {
    window->TimerPlayback->stop();
    const QString folder =
        MakeFolder("night", {{"d.jpg", 640, 480}, {"a.jpg", 640, 480}, {"c.jpg", 800, 600}, {"b.jpg", 640, 480}});
    QStringList countersSeen;
    window->PumpHook = [&] { countersSeen << Counter(); };

    Run([&] { window->LoadImageGroups(folder, "JPG"); });

    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(window->ImageGroups,
              (std::vector<std::string>{Entry(folder, "a.jpg", 640, 480), Entry(folder, "b.jpg", 640, 480),
                                        Entry(folder, "c.jpg", 800, 600), Entry(folder, "d.jpg", 640, 480)}));
    EXPECT_EQ(window->GroupStartIndices, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(window->CurrentIndex, 0);
    EXPECT_EQ(window->CurrentGroupIndex, 0);
    EXPECT_EQ(window->CurrentGroupKey, "640x480");
    EXPECT_EQ(LogLines(), (QStringList{"📂 Loading images from folder: " + folder, "✅ 4 images loaded.",
                                       "📦 Found 3 contiguous groups."}));
    EXPECT_EQ(countersSeen, (QStringList{"1 / 4", "2 / 4", "3 / 4", "4 / 4"}));
    EXPECT_EQ(window->ProgressBar->maximum(), 4);
    EXPECT_EQ(window->ProgressBar->value(), 4);
}

TEST_F(Playback, LoadMatchesTheExtensionInAnyCaseOnly) {
    window->TimerPlayback->stop();
    const QString folder = MakeFolder(
        "mixed",
        {{"a.jpg", 8, 8}, {"B.JPG", 8, 8}, {"c.jpeg", 8, 8}, {"d.png", 8, 8}, {"e.Png", 9, 9}, {"f.jpg.bak", 8, 8}});
    Run([&] { window->LoadImageGroups(folder, "JPG"); });
    // Byte order puts upper case first.
    EXPECT_EQ(window->ImageGroups,
              (std::vector<std::string>{Entry(folder, "B.JPG", 8, 8), Entry(folder, "a.jpg", 8, 8)}));

    Run([&] { window->LoadImageGroups(folder, "png"); });
    EXPECT_EQ(window->ImageGroups,
              (std::vector<std::string>{Entry(folder, "d.png", 8, 8), Entry(folder, "e.Png", 9, 9)}));
    EXPECT_EQ(window->GroupStartIndices, (std::vector<int>{0, 1}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Playback, LoadWithoutMatchesTouchesNeitherPositionNorProgress) {
    window->TimerPlayback->stop();
    struct Case {
        const char* folder;
        std::vector<ImageFile> files;
    };
    for (const Case& c : {Case{"empty", {}}, Case{"pngs-only", {{"a.png", 5, 5}}}, Case{"missing", {}}}) {
        SCOPED_TRACE(c.folder);
        const QString folder =
            c.folder == std::string("missing") ? TempPath("does-not-exist") : MakeFolder(c.folder, c.files);
        window->ImageGroups = {"1x1=/old"};
        window->GroupStartIndices.reset();
        window->CurrentIndex = 7;
        window->CurrentGroupIndex = 2;
        window->CurrentGroupKey = "1x1";
        window->PanelImageCounter->setText("9 / 9");
        window->ProgressBar->setRange(0, 9);
        window->ProgressBar->setValue(5);
        window->ClearLog();

        Run([&] { window->LoadImageGroups(folder, "jpg"); });

        EXPECT_EQ(LogLines(), (QStringList{"📂 Loading images from folder: " + folder, "⛔ No JPG files found."}));
        EXPECT_TRUE(window->ImageGroups.empty());
        ASSERT_TRUE(window->GroupStartIndices.has_value());
        EXPECT_TRUE(window->GroupStartIndices->empty());
        EXPECT_EQ(window->CurrentIndex, 7);
        EXPECT_EQ(window->CurrentGroupIndex, 2);
        EXPECT_EQ(window->CurrentGroupKey, "1x1");
        EXPECT_EQ(Counter(), "9 / 9");
        EXPECT_EQ(window->ProgressBar->value(), 5);
    }
}

TEST_F(Playback, UndecodableFileEndsTheLoadThere) {
    window->TimerPlayback->stop();
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // makes the third file at the path
        const char* messagePart;
    };
    const std::vector<Case> cases = {
        {"c.jpg",
         [](const std::string& p) {
             fixtures::WriteJpeg(p, 64, 64);
             const std::string bytes = fixtures::ReadBytes(p);
             fixtures::WriteBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         "Premature end of JPEG file"},
        {"c.jpg", [](const std::string& p) { fixtures::WritePng(p, 64, 64); }, "Not a JPEG file"},
        {"c.jpg", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messagePart);
        const QString folder = MakeFolder(QString("damaged%1").arg(round++),
                                          {{"a.jpg", 16, 16}, {"b.jpg", 16, 16}, {"d.jpg", 16, 16}, {"e.jpg", 16, 16}});
        c.make((folder + "/").toStdString() + c.name);
        window->CurrentIndex = 3;
        window->CurrentGroupIndex = 1;
        window->CurrentGroupKey = "old";
        window->ClearLog();
        dialogs->calls.clear();

        Run([&] { window->LoadImageGroups(folder, "JPG"); });

        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_TRUE(Errors()[0].contains(c.messagePart)) << Errors()[0].toStdString();
        EXPECT_EQ(window->ImageGroups,
                  (std::vector<std::string>{Entry(folder, "a.jpg", 16, 16), Entry(folder, "b.jpg", 16, 16)}));
        EXPECT_EQ(window->GroupStartIndices, (std::vector<int>{0}));
        EXPECT_EQ(LogLines(), (QStringList{"📂 Loading images from folder: " + folder}));
        EXPECT_EQ(window->CurrentIndex, 3);
        EXPECT_EQ(window->CurrentGroupIndex, 1);
        EXPECT_EQ(window->CurrentGroupKey, "old");
        EXPECT_EQ(Counter(), "2 / 5");
        EXPECT_EQ(window->ProgressBar->value(), 2);
    }
}

TEST_F(Playback, SecondLoadReplacesTheFirst) {
    window->TimerPlayback->stop();
    const QString first = MakeFolder("first", {{"a.jpg", 10, 10}, {"b.jpg", 12, 12}, {"c.jpg", 10, 10}});
    const QString second = MakeFolder("second", {{"z.jpg", 30, 20}});
    Run([&] { window->LoadImageGroups(first, "JPG"); });
    window->CurrentIndex = 2;
    window->CurrentGroupIndex = 2;
    Run([&] { window->LoadImageGroups(second, "JPG"); });
    EXPECT_EQ(window->ImageGroups, (std::vector<std::string>{Entry(second, "z.jpg", 30, 20)}));
    EXPECT_EQ(window->GroupStartIndices, (std::vector<int>{0}));
    EXPECT_EQ(window->CurrentIndex, 0);
    EXPECT_EQ(window->CurrentGroupIndex, 0);
    EXPECT_EQ(window->CurrentGroupKey, "30x20");
    EXPECT_EQ(LastLine(), "📦 Found 1 contiguous groups.");
}

// ---- Frame display ----------------------------------------------------------------

TEST_F(Playback, DisplayShowsTheEntryAndWritesThePanels) {
    const std::string name = "SER-Time=21h04m05s-N°2.jpg";  // "=" in the name
    const QString folder = MakeFolder("shots", {{"a.jpg", 40, 30}, {name, 64, 48}});
    window->ImageGroups = {Entry(folder, "a.jpg", 40, 30), Entry(folder, name, 64, 48)};
    window->CurrentIndex = 1;
    window->CurrentGroupIndex = 1;
    window->CurrentGroupKey = "800x600";  // the group panel names the group, not the entry's size

    window->DisplayImage();

    EXPECT_EQ(LogLines(), QStringList{"🎞 Displayed image: " + QString::fromStdString(Entry(folder, name, 64, 48))});
    EXPECT_EQ(Counter(), "Image 2 / 2");
    EXPECT_EQ(GroupInfo(), "Group 2 — Size: 800x600");
    EXPECT_EQ(window->ImgView321->Image().size(), QSize(64, 48));
    EXPECT_TRUE(window->ImgDisplay->Stretch);
    EXPECT_TRUE(window->ImgDisplay->Proportional);
}

TEST_F(Playback, FailedDisplaysReportAndKeepEverythingElse) {
    const QString folder = MakeFolder("mixed", {{"good.jpg", 20, 10}});
    fixtures::WriteBytes((folder + "/text.jpg").toStdString(), "not a picture");
    fs::create_directory((folder + "/sub.jpg").toStdString());
    const std::string good = Entry(folder, "good.jpg", 20, 10);
    const std::string gone = Entry(folder, "deleted.jpg", 20, 10);
    const std::string text = Entry(folder, "text.jpg", 20, 10);
    const std::string sub = Entry(folder, "sub.jpg", 20, 10);
    const QString f = folder + "/";

    struct Case {
        std::vector<std::string> groups;
        int index;
        QString line;
    };
    const std::vector<Case> cases = {
        {{}, 0, "⛔ No image groups loaded."},
        {{good}, -1, "⛔ Invalid index."},
        {{good}, 1, "⛔ Invalid index."},
        {{"no separator"}, 0, "⛔ Malformed entry: no separator"},
        {{gone}, 0, "⛔ File not found: " + f + "deleted.jpg"},
        {{sub}, 0, "⛔ File not found: " + f + "sub.jpg"},
        {{text}, 0, "⛔ Error loading file: Unknown image format"},
    };

    window->ImageGroups = {good};
    window->DisplayImage();
    const QImage shown = window->ImgView321->Image();
    ASSERT_FALSE(shown.isNull());
    window->EditDelay->setText("3000");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        window->ImageGroups = c.groups;
        window->CurrentIndex = c.index;
        window->PanelImageCounter->setText("counter");
        window->PanelGroupInfo->setText("group");
        window->ClearLog();
        QElapsedTimer clock;
        clock.start();

        window->DisplayImage();

        // A failed display does not wait the 3 s frame delay.
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_EQ(LogLines(), QStringList{c.line});
        EXPECT_EQ(Counter(), "counter");
        EXPECT_EQ(GroupInfo(), "group");
        EXPECT_EQ(window->ImgView321->Image(), shown);
    }
}

TEST_F(Playback, DisplayWaitsTheFrameDelayBeforeItsLine) {
    const QString folder = MakeFolder("one", {{"a.jpg", 8, 8}});
    window->ImageGroups = {Entry(folder, "a.jpg", 8, 8)};
    window->EditDelay->setText("300");
    QElapsedTimer clock;
    clock.start();
    window->DisplayImage();
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(DisplayedLines(), 1);
}

TEST_F(Playback, DisplayRecognisesTheFormatByContentAndIgnoresAlpha) {
    const QString folder = MakeFolder("content", {});
    TBitmap32 picture = fixtures::SolidBitmap(6, 4, Color32(10, 200, 30, 255));
    picture.SetPixelS(2, 1, Color32(250, 5, 90, 0));  // fully transparent
    fixtures::WritePng((folder + "/drawing.jpg").toStdString(), picture);
    window->ImageGroups = {Entry(folder, "drawing.jpg", 6, 4)};
    window->DisplayImage();
    const QImage& shown = window->ImgView321->Image();
    ASSERT_EQ(shown.size(), QSize(6, 4));
    EXPECT_EQ(shown.pixel(2, 1), qRgb(250, 5, 90));  // the stored colour, not blended
    EXPECT_EQ(shown.pixel(0, 0), qRgb(10, 200, 30));
}

// ---- Image view ---------------------------------------------------------------------

TEST(ImageViewTest, DrawsFittedCentredAndOpaqueWithFaceColourAround) {
    ImageView view;
    view.resize(1017, 617);  // image area 1000 x 600
    const QColor face = view.palette().color(QPalette::Window);

    // 2000 x 1000: left half red, right half blue -> drawn 1000 x 500 at 0, 50.
    TBitmap32 wide(2000, 1000);
    wide.FillRectS(0, 0, 1000, 1000, Color32(255, 0, 0));
    wide.FillRectS(1000, 0, 2000, 1000, Color32(0, 0, 255, 0));  // alpha 0 still shows
    view.SetBitmap(wide);
    EXPECT_EQ(view.ImageRect(), (DrawRect{0, 50, 1000, 500}));
    QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 49)), face);
    EXPECT_EQ(QColor(shot.pixel(10, 50)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(998, 549)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shot.pixel(10, 550)), face);

    // 640 x 480 fits: pixel for pixel at 180, 60.
    TBitmap32 small(640, 480);
    small.Clear(Color32(0, 128, 0));
    small.SetPixelS(0, 0, Color32(255, 255, 255));
    view.SetBitmap(small);
    shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(179, 60)), face);
    EXPECT_EQ(QColor(shot.pixel(180, 60)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shot.pixel(181, 60)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(819, 539)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(820, 539)), face);
}

// ---- Play commands ------------------------------------------------------------------

TEST_F(Playback, PlayWithMemoReusesTheFolderAndSavesItsLines) {
    const QString folder = MakeFolder("converted", {{"a.jpg", 32, 24}, {"b.jpg", 32, 24}, {"c.png", 5, 5}}, true);
    window->Dir = folder;

    window->BtnPlay->click();

    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(window->Dir, folder);
    const QStringList expected = {"🔎 Checking presence of Memo.txt...",
                                  "📂 Loading images from folder: " + folder,
                                  "✅ 2 images loaded.",
                                  "📦 Found 1 contiguous groups.",
                                  "▶ Playback started with 2 images.",
                                  "🎞 Displayed image: " + QString::fromStdString(Entry(folder, "a.jpg", 32, 24))};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_TRUE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->TimerPlayback->interval(), 10);
    EXPECT_EQ(window->BtnPause->text(), "Pause");
    EXPECT_EQ(ReadAll(folder + "/PlaybackLog.txt"),
              QByteArray("\xEF\xBB\xBF") + (expected.join("\r\n") + "\r\n").toUtf8());

    // The PNG twin looks for Memo.txt too, then for PNG files there.
    window->BtnPNGPlay->click();
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(LogLines().at(4), "▶ Playback started with 1 PNG images.");
    EXPECT_EQ(window->ImageGroups, (std::vector<std::string>{Entry(folder, "c.png", 5, 5)}));
}

TEST_F(Playback, PlayWithoutAFolderChosenAborts) {
    struct Case {
        QPushButton* button;
        QString prompt;
        QString abortLine;
    };
    const std::vector<Case> cases = {
        {window->BtnPlay, "Select a folder containing JPG images ", "⛔ Aborted : no folder selected."},
        {window->BtnPNGPlay, "Select a folder containing PNG images ", "⛔ borted : no folder selectedé."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortLine.toStdString());
        dialogs->calls.clear();
        dialogs->folderAnswers = {std::nullopt};
        window->ImageGroups = {"1x1=/kept"};

        c.button->click();

        ASSERT_EQ(dialogs->calls.size(), 1u);  // Dir was empty: no Memo.txt to find
        EXPECT_EQ(dialogs->calls[0].kind, Kind::SelectDirectory);
        EXPECT_EQ(dialogs->calls[0].text, c.prompt);
        EXPECT_EQ(LogLines(), (QStringList{"🔎 Checking presence of Memo.txt...", c.abortLine}));
        EXPECT_TRUE(window->TimerPlayback->isActive());  // untouched: still the start-up timer
        EXPECT_EQ(window->TimerPlayback->interval(), 1000);
        EXPECT_EQ(window->ImageGroups, std::vector<std::string>{"1x1=/kept"});
    }
}

TEST_F(Playback, PlayOfAFolderWithoutImagesLeavesTheTimerOff) {
    const QString folder = MakeFolder("nothing", {{"a.png", 4, 4}});
    dialogs->folderAnswers = {folder};
    window->BtnPlay->click();
    const QStringList expected = {"🔎 Checking presence of Memo.txt...", "📂 Loading images from folder: " + folder,
                                  "⛔ No JPG files found.", "⛔ No group of valid images found."};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_EQ(ReadAll(folder + "/PlaybackLog.txt"),
              QByteArray("\xEF\xBB\xBF") + (expected.join("\r\n") + "\r\n").toUtf8());
}

TEST_F(Playback, FailedLoadSavesNoLogAndPauseThenRunsThePartialIndex) {
    const QString folder = MakeFolder("broken", {{"a.jpg", 8, 8}, {"c.jpg", 8, 8}});
    fixtures::WritePng((folder + "/b.jpg").toStdString(), 8, 8);
    dialogs->folderAnswers = {folder};

    window->BtnPlay->click();

    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].startsWith("b.jpg: the file is not a JPEG image (Not a JPEG file"))
        << Errors()[0].toStdString();
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_FALSE(QFile::exists(folder + "/PlaybackLog.txt"));
    EXPECT_EQ(window->ImageGroups.size(), 1u);

    window->BtnPause->click();
    EXPECT_TRUE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->BtnPause->text(), "Pause");
}

TEST_F(Playback, PauseAndStop) {
    // Pause before any load just turns the start-up timer off.
    window->BtnPause->click();
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->BtnPause->text(), "Resume");
    EXPECT_TRUE(LogLines().isEmpty());

    // A play starts the timer but leaves the caption.
    const QString folder = MakeFolder("p", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}, {"c.jpg", 9, 9}}, true);
    window->Dir = folder;
    window->BtnPlay->click();
    EXPECT_TRUE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->BtnPause->text(), "Resume");
    window->BtnPause->click();
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->BtnPause->text(), "Resume");
    window->BtnPause->click();
    EXPECT_TRUE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->TimerPlayback->interval(), 10);
    EXPECT_EQ(window->BtnPause->text(), "Pause");

    // Stop: timer off, back to entry 0, the group panel keeps its group.
    window->BtnConfirmNextGroup->click();
    EXPECT_EQ(window->CurrentIndex, 2);
    EXPECT_EQ(GroupInfo(), "Group 2 — Size: 9x9");
    window->BtnStopPlayback->click();
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->CurrentIndex, 0);
    EXPECT_EQ(window->BtnPause->text(), "Resume");
    EXPECT_EQ(Counter(), "Image 1 / 3");
    EXPECT_EQ(GroupInfo(), "Group 2 — Size: 9x9");
    EXPECT_EQ(window->CurrentGroupIndex, 1);
}

// ---- Navigation --------------------------------------------------------------------

struct StepCase {
    const char* button;
    int count;
    int from;
    int to;  // == from: nothing happens
};

class Stepping : public Playback, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Stepping, ButtonsMoveWithinTheirBoundsAndDisplay) {
    const StepCase& c = GetParam();
    window->TimerPlayback->stop();
    FakeIndex(c.count);
    window->CurrentIndex = c.from;
    window->findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(window->CurrentIndex, c.to);
    EXPECT_EQ(DisplayedLines(), c.to == c.from ? 0 : 1);
    EXPECT_TRUE(Errors().empty());
    if (c.to != c.from) EXPECT_EQ(Counter(), QString("Image %1 / %2").arg(c.to + 1).arg(c.count));
}

INSTANTIATE_TEST_SUITE_P(Bounds, Stepping,
                         ::testing::Values(StepCase{"BtnForward10", 25, 13, 23}, StepCase{"BtnForward10", 25, 14, 14},
                                           StepCase{"BtnForward", 25, 23, 24}, StepCase{"BtnForward", 25, 24, 24},
                                           StepCase{"BtnBack10", 25, 10, 10}, StepCase{"BtnBack10", 25, 11, 1},
                                           StepCase{"BtnBack", 25, 1, 0}, StepCase{"BtnBack", 25, 0, 0},
                                           StepCase{"BtnForward10", 11, 0, 0}, StepCase{"BtnBack10", 11, 10, 10},
                                           StepCase{"BtnForward10", 12, 0, 10}, StepCase{"BtnBack10", 12, 11, 1},
                                           StepCase{"BtnForward", 0, 0, 0}, StepCase{"BtnBack", 0, 3, 3}));

TEST_F(Playback, TicksRunThroughAllGroupsAndJumpsCycle) {
    // Twelve entries in groups starting at 0, 5 and 9.
    std::vector<ImageFile> files;
    for (int i = 0; i < 12; ++i) {
        const int side = i < 5 ? 4 : i < 9 ? 6 : 8;
        files.push_back({QString("f%1.jpg").arg(i, 2, 10, QChar('0')).toStdString(), side, side});
    }
    const QString folder = MakeFolder("groups", files, true);
    window->Dir = folder;
    window->BtnPlay->click();
    window->TimerPlayback->stop();  // ticks are driven by hand below
    ASSERT_EQ(window->GroupStartIndices, (std::vector<int>{0, 5, 9}));

    std::vector<int> shown;
    for (int i = 0; i < 12; ++i) {
        window->TimerPlaybackTimer();
        shown.push_back(window->CurrentIndex);
        EXPECT_EQ(GroupInfo(), "Group 1 — Size: 4x4");
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));

    struct Jump {
        int index;
        QString group;
    };
    for (const Jump& j :
         {Jump{5, "Group 2 — Size: 6x6"}, Jump{9, "Group 3 — Size: 8x8"}, Jump{0, "Group 1 — Size: 4x4"}}) {
        window->BtnConfirmNextGroup->click();
        EXPECT_EQ(window->CurrentIndex, j.index);
        EXPECT_EQ(GroupInfo(), j.group);
        EXPECT_EQ(Counter(), QString("Image %1 / 12").arg(j.index + 1));
    }
    EXPECT_FALSE(window->TimerPlayback->isActive());  // the jump leaves the timer alone
}

TEST_F(Playback, JumpWithOneGroupOrNone) {
    window->TimerPlayback->stop();
    window->BtnConfirmNextGroup->click();  // before any load: no list at all
    EXPECT_EQ(LogLines(), QStringList{"⛔ No groups available."});

    FakeIndex(3);
    window->CurrentIndex = 2;
    window->BtnConfirmNextGroup->click();
    EXPECT_EQ(window->CurrentIndex, 0);
    EXPECT_EQ(window->CurrentGroupIndex, 0);
    EXPECT_EQ(DisplayedLines(), 1);

    window->GroupStartIndices->clear();
    window->BtnConfirmNextGroup->click();
    EXPECT_EQ(LastLine(), "⛔ No groups available.");
}

TEST_F(Playback, DeletedFileIsReportedOnEveryTickWithoutWaiting) {
    const QString folder = MakeFolder("vanishing", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}, {"c.jpg", 8, 8}}, true);
    window->Dir = folder;
    window->BtnPlay->click();
    window->TimerPlayback->stop();
    fs::remove((folder + "/b.jpg").toStdString());
    window->EditDelay->setText("3000");

    QElapsedTimer clock;
    clock.start();
    window->TimerPlaybackTimer();
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(LastLine(), "⛔ File not found: " + folder + "/b.jpg");
    window->EditDelay->setText("1");
    window->TimerPlaybackTimer();
    EXPECT_EQ(window->CurrentIndex, 2);
    EXPECT_EQ(LastLine(), "🎞 Displayed image: " + QString::fromStdString(Entry(folder, "c.jpg", 8, 8)));
}

TEST_F(Playback, TheRealTimerDrivesPlayback) {
    const QString folder = MakeFolder("live", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}}, true);
    window->Dir = folder;
    window->BtnPlay->click();
    QElapsedTimer clock;
    clock.start();
    while (DisplayedLines() < 4 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(DisplayedLines(), 4);
    EXPECT_TRUE(Errors().empty());
}

// ---- Frames decoded ahead ----------------------------------------------------------------

// While one frame is shown the next ones decode on the workers. What is shown
// is always the entry at the position and the file as it is then: a step
// against the way playback went, or a file rewritten meanwhile, is decoded
// anew.
TEST_F(Playback, FramesDecodedAheadNeverStandInForAnotherEntryOrFile) {
    const QString folder = TempPath("solid");
    fs::create_directories(folder.toStdString());
    const auto colour = [](int k) { return Color32(std::uint8_t(40 * k), 200, std::uint8_t(250 - 40 * k)); };
    for (int k = 0; k < 6; ++k)
        fixtures::WritePng((folder + QString("/f%1.png").arg(k)).toStdString(), fixtures::SolidBitmap(6, 4, colour(k)));
    fixtures::WriteBytes((folder + "/Memo.txt").toStdString(), "");
    const auto shown = [&] { return window->ImgView321->Image().pixel(0, 0) & 0xFFFFFFu; };

    window->Dir = folder;
    window->BtnPNGPlay->click();  // shows f0, decodes the next ones ahead
    window->TimerPlayback->stop();
    window->TimerPlayback->start();  // stays on: ticks by hand below
    window->TimerPlaybackTimer();
    EXPECT_EQ(shown(), colour(1) & 0xFFFFFFu);
    window->BtnBack->click();  // against the way the frames ahead went
    EXPECT_EQ(window->CurrentIndex, 0);
    EXPECT_EQ(shown(), colour(0) & 0xFFFFFFu);
    EXPECT_EQ(LastLine(), "🎞 Displayed image: " + QString::fromStdString(Entry(folder, "f0.png", 6, 4)));

    window->TimerPlaybackTimer();  // f1 again; f2 and on decode ahead
    // Another size: a rewrite within the clock's tick shows in the file's size.
    fixtures::WritePng((folder + "/f2.png").toStdString(), fixtures::SolidBitmap(60, 40, colour(5)));
    window->TimerPlaybackTimer();
    EXPECT_EQ(window->CurrentIndex, 2);
    EXPECT_EQ(shown(), colour(5) & 0xFFFFFFu);
    window->TimerPlayback->stop();
    EXPECT_TRUE(Errors().empty());
}

// ---- Frame delay -----------------------------------------------------------------------

TEST_F(Playback, DelayFieldKeepsAWholeNumberOfAtLeastOne) {
    struct Case {
        QString typed;
        QString kept;
    };
    for (const Case& c : {Case{"0", "1"}, Case{"-5", "1"}, Case{"abc", "1"}, Case{"", "1"}, Case{"-", "1"},
                          Case{"99999999999", "1"}, Case{"250", "250"}, Case{"1", "1"}}) {
        window->EditDelay->setText("7");
        window->EditDelay->setText(c.typed);
        EXPECT_EQ(window->EditDelay->text(), c.kept) << c.typed.toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace quorvale::testing
