// The player's wiring in the window: the play buttons reach the player and
// the window's log, log file, timer, panels and view; the real timer drives
// playback; the view draws what it is given; the delay box keeps its rule.
// The player's rules themselves are tested without a window
// (tests/player/player_test.cpp).

#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "WindowFixture.h"
#include "app/ImageView.h"

namespace quorvale::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedDialogs::Kind;

// Every case runs frame by frame (one thread) and with frames decoded ahead
// on four.
class Playback : public WindowFixture, public ::testing::WithParamInterface<int> {
protected:
    // The suite's parameter is the thread count, so each case below that uses TEST_P runs once
    // with 1 thread and once with 4.
    int PoolThreads() const override { return GetParam(); }

    // A sub-folder of the temporary folder holding the given images.
    QString MakeFolder(const QString& name, const std::vector<fixtures::ImageFile>& files) {
        fixtures::WriteImages(TempPathUtf8(name), files);
        return TempPath(name);
    }
    int DisplayedLines() const { return int(LogLines().filter(QStringLiteral("🎞 Displayed image: ")).size()); }
};

// The names become Threads1 and Threads4; GoogleTest accepts just letters, digits and underscores
// in a parameter name.
INSTANTIATE_TEST_SUITE_P(Threads, Playback, ::testing::Values(1, 4),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

TEST_P(Playback, PlayButtonsReachTheLogTheLogFileTheTimerAndTheView) {
    const QString folder = MakeFolder("night", {{"a.jpg", 32, 32}, {"b.jpg", 32, 32}, {"c.png", 5, 5}});
    testing::WriteWholeFile((folder + "/Memo.txt").toStdString(), "conversion log\r\n");
    dialogs->folderAnswers = {folder};

    window->BtnPlay->click();

    EXPECT_EQ(dialogs->Texts(Kind::SelectDirectory), std::vector<QString>{"Select a folder containing JPG images "});
    EXPECT_EQ(window->WorkingFolder(), folder);
    const QStringList expected = {"🔎 Checking presence of Memo.txt...",
                                  "📂 Loading images from folder: " + folder,
                                  "✅ 2 images loaded.",
                                  "📦 Found 1 contiguous groups.",
                                  "▶ Playback started with 2 images.",
                                  "🎞 Displayed image: 32x32=" + folder + "/a.jpg"};
    EXPECT_EQ(LogLines(), expected);
    // The log file holds the UTF-8 mark, then the same lines with CR LF after each one, the first
    // displayed image included, so it is saved after that image is shown.
    EXPECT_EQ(ReadAll(folder + "/PlaybackLog.txt"),
              QByteArray("\xEF\xBB\xBF") + (expected.join("\r\n") + "\r\n").toUtf8());
    EXPECT_TRUE(window->TimerPlayback->isActive());
    // A fresh window's timer ticks every 1000 ms, so 10 shows that starting playback set a new
    // interval.
    EXPECT_EQ(window->TimerPlayback->interval(), 10);
    EXPECT_EQ(window->BtnPause->text(), "Pause");
    EXPECT_EQ(window->PanelImageCounter->text(), "Image 1 / 2");
    EXPECT_EQ(window->PanelGroupInfo->text(), "Group 1 — Size: 32x32");
    EXPECT_EQ(window->ProgressBar->value(), 2);
    EXPECT_EQ(window->ImgView321->Image().size(), QSize(32, 32));
    EXPECT_TRUE(window->ImgDisplay->Stretch);
    EXPECT_TRUE(window->ImgDisplay->Proportional);

    // Memo.txt is there now: the PNG twin asks for no folder.
    window->BtnPNGPlay->click();
    EXPECT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(LogLines().at(4), "▶ Playback started with 1 PNG images.");
    EXPECT_EQ(window->Playback().Index().Entries.size(), 1u);
}

TEST_P(Playback, FailedLoadShowsTheDecodersErrorAndSavesNoLog) {
    const QString folder = MakeFolder("broken", {{"a.jpg", 8, 8}, {"c.jpg", 8, 8}});
    // b.jpg holds PNG data under a JPEG name. It sits between two good files, so the load must get
    // past a.jpg and fail on the second of three.
    fixtures::WritePng((folder + "/b.jpg").toStdString(), 8, 8);
    dialogs->folderAnswers = {folder};

    window->BtnPlay->click();

    const std::vector<QString> errors = dialogs->Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(folder + "/b.jpg: the file is not a JPEG image (Not a JPEG file"))
        << errors[0].toStdString();
    // The timer runs in a fresh window, so finding it idle shows that the failed load left it
    // stopped.
    EXPECT_FALSE(window->TimerPlayback->isActive());
    EXPECT_FALSE(QFile::exists(folder + "/PlaybackLog.txt"));
    // One of three images was counted before the failure, with one thread as with four.
    EXPECT_EQ(window->PanelImageCounter->text(), "1 / 3");
}

TEST_P(Playback, TheRealTimerDrivesPlayback) {
    const QString folder = MakeFolder("live", {{"a.jpg", 8, 8}, {"b.jpg", 8, 8}});
    dialogs->folderAnswers = {folder};
    window->BtnPlay->click();
    // Two images must yield four displays, so playback has to pass the end and show them again.
    // The clock ends the wait after 10 seconds if the timer brings nothing.
    QElapsedTimer clock;
    clock.start();
    while (DisplayedLines() < 4 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(DisplayedLines(), 4);
    EXPECT_TRUE(dialogs->Texts(Kind::Error).empty());
}

TEST_F(WindowFixture, DelayFieldKeepsAWholeNumberOfAtLeastOne) {
    struct Case {
        QString typed;
        QString kept;
    };
    for (const Case& c : {Case{"0", "1"}, Case{"-5", "1"}, Case{"abc", "1"}, Case{"", "1"}, Case{"-", "1"},
                          Case{"99999999999", "1"}, Case{"250", "250"}, Case{"1", "1"}}) {
        // Starting from 7 makes sure that each case changes the text, 1 included, and that a
        // rejected entry gives 1 and not the previous value.
        window->EditDelay->setText("7");
        window->EditDelay->setText(c.typed);
        EXPECT_EQ(window->EditDelay->text(), c.kept) << c.typed.toStdString();
    }
    EXPECT_TRUE(dialogs->Texts(ScriptedDialogs::Kind::Error).empty());
}

// ---- Image view ---------------------------------------------------------------------

TEST(ImageViewTest, DrawsFittedCentredAndOpaqueWithFaceColourAround) {
    ImageView view;
    view.resize(1017, 617);  // image area 1000 x 600
    const QColor face = view.palette().color(QPalette::Window);

    // 2000 x 1000: left half red, right half blue -> drawn 1000 x 500 at 0, 50.
    TBitmap32 wide(2000, 1000);
    // The scale is the smaller of 1000/2000 and 600/1000, which is 0.5; the 500 rows drawn are
    // centred with (600 - 500) / 2 = 50 rows above.
    wide.FillRectS(0, 0, 1000, 1000, Color32(255, 0, 0));
    wide.FillRectS(1000, 0, 2000, 1000, Color32(0, 0, 255, 0));  // alpha 0 still shows
    view.SetBitmap(wide);
    EXPECT_EQ(view.ImageRect(), (DrawRect{0, 50, 1000, 500}));
    QImage shot = view.grab().toImage();
    // Rows 49 and 550 are the first ones outside the picture, which covers rows 50 to 549.
    EXPECT_EQ(QColor(shot.pixel(10, 49)), face);
    EXPECT_EQ(QColor(shot.pixel(10, 50)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(998, 549)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shot.pixel(10, 550)), face);

    // 640 x 480 fits: pixel for pixel at 180, 60.
    TBitmap32 small(640, 480);
    // A picture smaller than the area is not enlarged: (1000 - 640) / 2 = 180 and (600 - 480) / 2
    // = 60 give its corner, and 819, 539 is its last pixel.
    small.Clear(Color32(0, 128, 0));
    // The single white pixel would be blended or moved if the view scaled the picture or placed it
    // one pixel off.
    small.SetPixelS(0, 0, Color32(255, 255, 255));
    view.SetBitmap(small);
    shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(179, 60)), face);
    EXPECT_EQ(QColor(shot.pixel(180, 60)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shot.pixel(181, 60)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(819, 539)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(820, 539)), face);
}

}  // namespace
}  // namespace quorvale::testing
