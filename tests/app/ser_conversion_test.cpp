// The Start and Stop commands: folder choice, the run over a folder's SER
// files, previews, progress, boxes and Memo.txt.

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>

#include "../support/FailingFileOps.h"
#include "../support/SerFiles.h"
#include "WindowFixture.h"
#include "platform/FileWriter.h"
#include "platform/JpegEncoder.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

namespace quorvale::testing {
namespace {

using Kind = ScriptedDialogs::Kind;

const QString kDegree = QString(QChar(0x00B0));

// A 4 x 4 8-bit frame: a checkerboard of `low` and `high`, which smoothing
// changes visibly.
std::string Checkerboard(unsigned low, unsigned high) {
    std::string frame;
    for (int i = 0; i < 16; ++i) frame += char(((i / 4 + i % 4) % 2) ? high : low);
    return frame;
}

// Builds the picture that a SER frame is expected to become, one grey value per pixel, so that
// tests can encode it and compare the bytes with the preview. The frame must hold at least w * h
// bytes.
TBitmap32 GrayBitmap(int w, int h, const std::string& frame) {
    TBitmap32 b(w, h);
    for (int i = 0; i < w * h; ++i) {
        // Plain char may be signed; without the cast a value such as 200 could turn into -56 and
        // give a wrong colour.
        const auto v = std::uint8_t(frame[std::size_t(i)]);
        b.Bits()[i] = Color32(v, v, v, 0);
    }
    return b;
}

// The size is passed along because JPEG data contains zero bytes, at which a conversion from a C
// string would stop.
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

class SerConversionTest : public WindowFixture {
protected:
    // The base class has to run first, since the window is used right after it. From then on the
    // window's file operations go through `files`, where a test can set failWriteAfterBytes to
    // make a write fail.
    void SetUp() override {
        WindowFixture::SetUp();
        window->Files = &files;
    }

    FailingFileOps files;

    static void SetModified(const std::string& path, std::time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // A 4 x 4 8-bit SER file, last written at `when`.
    void WriteSer(const QString& dir, const QString& name, const std::string& frame,
                  std::time_t when = LocalTime(12, 0, 0)) {
        const std::string path = (dir + "/" + name).toStdString();
        WriteWholeFile(path, SerBytes({4, 4, 8}, frame));
        // Writing sets the file's time to now, so the chosen time has to be set afterwards.
        SetModified(path, when);
    }
    void WriteSer(const QString& name, const std::string& frame, std::time_t when = LocalTime(12, 0, 0)) {
        WriteSer(TempPath(), name, frame, when);
    }

    static QStringList Previews(const QString& dir) {
        QStringList names = QDir(dir).entryList({"SER-Time=*"}, QDir::Files | QDir::Hidden, QDir::Name);
        return names;
    }
    QStringList Previews() const { return Previews(TempPath()); }

    // A time of 210536 and a number of 1 give SER-Time=210536-N°1.jpg. The number is passed as
    // text, so the caller supplies its leading zeros.
    QString Preview(const QString& time, const QString& number) const {
        return TempPath("SER-Time=" + time + "-N" + kDegree + number + ".jpg");
    }

    QStringList LogLinesStartingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& line : LogLines())
            if (line.startsWith(prefix)) out << line;
        return out;
    }

    std::vector<QString> Boxes() const { return dialogs->Texts(Kind::Message); }
    std::vector<QString> Errors() const { return dialogs->Texts(Kind::Error); }

    // Queues the dialog's answer before the click, because the click runs the whole conversion and
    // returns after it has ended. The checks can then follow at once.
    void ClickStartOn(const QString& folder) {
        dialogs->folderAnswers.push_back(folder);
        window->BtnStart->click();
    }

    // Runs `action` at the n-th message pump (counted from 1). The window may
    // copy its hook before calling it, so the count lives outside the closure.
    void AtPump(int n, std::function<void()> action) {
        auto count = std::make_shared<int>(0);
        window->PumpHook = [count, n, action] {
            // Testing for equality makes the action run once, even though later pumps go on
            // counting and the action may itself start more pumps.
            if (++*count == n) action();
        };
    }
};

TEST_F(SerConversionTest, ConvertsOnlyExactDotSerEntriesInOrder) {
    const std::string first = Checkerboard(10, 200), last = Checkerboard(90, 30);
    // The odd second counts here: the names below carry 210536 for 21:05:37, so the seconds are
    // rounded down to an even number. Even seconds stay as they are, as 080002 in a later test
    // shows.
    WriteSer("a.ser", first, LocalTime(21, 5, 37));
    // The extension is compared with its case and in full, so B.SER, c.Ser and d.serx get neither
    // a preview nor a number.
    WriteSer("B.SER", first);
    WriteSer("c.Ser", first);
    WriteSer("d.serx", first);
    WriteSer("e.ser", last, LocalTime(21, 5, 37));
    ClickStartOn(TempPath());

    EXPECT_EQ(Previews(),
              (QStringList{"SER-Time=210536-N" + kDegree + "1.jpg", "SER-Time=210536-N" + kDegree + "2.jpg"}));
    EXPECT_EQ(ReadAll(Preview("210536", "1")), Bytes(EncodeJpeg(GrayBitmap(4, 4, first))));
    EXPECT_EQ(ReadAll(Preview("210536", "2")), Bytes(EncodeJpeg(GrayBitmap(4, 4, last))));
    EXPECT_EQ(LogLinesStartingWith("Processing SER file: "),
              (QStringList{"Processing SER file: " + TempPath("a.ser"), "Processing SER file: " + TempPath("e.ser")}));
    EXPECT_EQ(LogLines().mid(0, 2), (QStringList{"Processing SER file: " + TempPath("a.ser"),
                                                 "Detected Width: 4 | Height: 4 | Pixel Depth: 8"}));
    EXPECT_EQ(LogLines().last(), "Memo saved as Memo.txt in: " + TempPath());
    EXPECT_EQ(Boxes(), std::vector<QString>{"Processing Complete!"});
    EXPECT_TRUE(Errors().empty());
    // The maximum counts the two matching files, not the five in the folder. The bar is back at 0
    // once the run is over.
    EXPECT_EQ(window->ProgressBar->maximum(), 2);
    EXPECT_EQ(window->ProgressBar->value(), 0);
    // Finishing a run does not clear this state; in the tests below a click on BtnStop does.
    EXPECT_TRUE(window->ProcessingIsActive());
    // Memo.txt holds the log as it stood before its own line.
    const QByteArray memo = ReadAll(TempPath("Memo.txt"));
    EXPECT_TRUE(memo.contains("Processing SER file: "));
    EXPECT_FALSE(memo.contains("Memo saved"));
}

TEST_F(SerConversionTest, NumbersArePaddedToTheDigitsOfTheFileCount) {
    // The width is the number of digits in the file count: 9 files need one digit, 10 need two and
    // 100 need three.
    const struct {
        int files;
        QString firstNumber, lastNumber;
    } cases[] = {{9, "1", "9"}, {10, "01", "10"}, {100, "001", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        const TempFolder dir;
        ASSERT_TRUE(dir.Valid());
        for (int i = 0; i < c.files; ++i)
            WriteSer(QString::fromStdString(dir.Path()), QString("f%1.ser").arg(i, 3, 10, QChar('0')),
                     Checkerboard(0, 255), LocalTime(9, 30, 5));
        ClickStartOn(QString::fromStdString(dir.Path()));
        const QStringList previews = Previews(QString::fromStdString(dir.Path()));
        ASSERT_EQ(previews.size(), c.files);
        // Every preview bears a distinct number of the same width.
        const std::set<QString> names(previews.begin(), previews.end());
        EXPECT_EQ(int(names.size()), c.files);
        EXPECT_TRUE(names.count("SER-Time=093004-N" + kDegree + c.firstNumber + ".jpg"));
        EXPECT_TRUE(names.count("SER-Time=093004-N" + kDegree + c.lastNumber + ".jpg"));
        for (const QString& name : previews) EXPECT_EQ(name.size(), previews.front().size()) << name.toStdString();
    }
}

TEST_F(SerConversionTest, PreviewNumbersFollowTheWalkOrder) {
    // z.ser is written first but sorts last; numbers follow the name order.
    WriteSer("z.ser", Checkerboard(1, 2), LocalTime(8, 0, 0));
    WriteSer("m.ser", Checkerboard(3, 4), LocalTime(8, 0, 2));
    ClickStartOn(TempPath());
    EXPECT_EQ(ReadAll(Preview("080002", "1")), Bytes(EncodeJpeg(GrayBitmap(4, 4, Checkerboard(3, 4)))));
    EXPECT_EQ(ReadAll(Preview("080000", "2")), Bytes(EncodeJpeg(GrayBitmap(4, 4, Checkerboard(1, 2)))));
}

TEST_F(SerConversionTest, RejectedHeaderUsesUpItsNumber) {
    WriteWholeFile(TempPathUtf8("a.ser"), SerBytes({-5, 480, 8}));
    WriteSer("b.ser", Checkerboard(5, 6));
    std::vector<int> progress;
    window->PumpHook = [&] { progress.push_back(window->ProgressBar->value()); };
    ClickStartOn(TempPath());
    EXPECT_EQ(Previews(), QStringList{"SER-Time=120000-N" + kDegree + "2.jpg"});
    // The skipped file moves the bar and pumps messages like a converted one.
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
    // The size line of a rejected file does not keep the next file's size line from being written.
    EXPECT_EQ(
        LogLines().mid(0, 6),
        (QStringList{"Processing SER file: " + TempPath("a.ser"), "Detected Width: -5 | Height: 480 | Pixel Depth: 8",
                     "ERROR: Invalid SER file - Skipping!", "Processing SER file: " + TempPath("b.ser"),
                     "Detected Width: 4 | Height: 4 | Pixel Depth: 8", "Memo saved as Memo.txt in: " + TempPath()}));
}

TEST_F(SerConversionTest, GeometryIsReportedOnceOverTwoRuns) {
    for (int i = 0; i < 10; ++i) WriteSer(QString("s%1.ser").arg(i), Checkerboard(i, 100));
    ClickStartOn(TempPath());
    ClickStartOn(TempPath());
    // Twenty files over two runs but one size line: what was reported survives from one click to
    // the next, and Start does not clear the log.
    EXPECT_EQ(LogLinesStartingWith("Processing SER file: ").size(), 20);
    EXPECT_EQ(LogLinesStartingWith("Detected Width: ").size(), 1);
    EXPECT_EQ(LogLines().at(1), "Detected Width: 4 | Height: 4 | Pixel Depth: 8");
    EXPECT_EQ(Previews().size(), 10);  // the second run replaced the first run's previews
}

TEST_F(SerConversionTest, StopDuringTheThirdOfTenFiles) {
    for (int i = 0; i < 10; ++i) WriteSer(QString("s%1.ser").arg(i), Checkerboard(0, 255));
    // The third pump comes after the third preview is written, so that file is kept and the fourth
    // is not begun.
    AtPump(3, [this] { window->BtnStop->click(); });
    ClickStartOn(TempPath());
    // The stop box appears while the run is still on the stack; the run then ends in the usual
    // way, with its own box, Memo.txt and the bar at 0.
    EXPECT_EQ(Boxes(), (std::vector<QString>{"Processing stopped!", "Processing Complete!"}));
    // The numbers keep two digits because the width comes from the ten files found, not from the
    // three converted.
    EXPECT_EQ(Previews(),
              (QStringList{"SER-Time=120000-N" + kDegree + "01.jpg", "SER-Time=120000-N" + kDegree + "02.jpg",
                           "SER-Time=120000-N" + kDegree + "03.jpg"}));
    EXPECT_TRUE(QFile::exists(TempPath("Memo.txt")));
    EXPECT_EQ(window->ProgressBar->value(), 0);
    EXPECT_FALSE(window->ProcessingIsActive());
    EXPECT_EQ(LogLinesStartingWith("Processing SER file: ").size(), 3);
}

TEST_F(SerConversionTest, StopWithoutARunOnlyShowsItsBox) {
    window->BtnStop->click();
    EXPECT_EQ(Boxes(), std::vector<QString>{"Processing stopped!"});
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_FALSE(window->ProcessingIsActive());
}

TEST_F(SerConversionTest, DenoiseBoxIsReadForEveryFile) {
    const std::string frame = Checkerboard(0, 240);
    const QByteArray plain = Bytes(EncodeJpeg(GrayBitmap(4, 4, frame)));
    TBitmap32 smoothedBitmap = GrayBitmap(4, 4, frame);
    SmoothBitmap(smoothedBitmap);
    const QByteArray smoothed = Bytes(EncodeJpeg(smoothedBitmap));
    // If both encodings were equal, the comparisons below would pass whatever the program did, so
    // the test stops here in that case.
    ASSERT_NE(plain, smoothed);

    const struct {
        const char* name;
        bool tickedAtStart;
        bool toggledAfterSecond;
        std::vector<bool> smoothedFiles;
    } cases[] = {
        {"ticked mid-run", false, true, {false, false, true, true}},
        {"unticked mid-run", true, true, {true, true, false, false}},
        {"ticked throughout", true, false, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        ASSERT_TRUE(dir.Valid());
        for (int i = 1; i <= 4; ++i) WriteSer(QString::fromStdString(dir.Path()), QString("s%1.ser").arg(i), frame);
        window->ChkDenoise->setChecked(c.tickedAtStart);
        // Start leaves older lines in the log, so it is emptied here; the count below then belongs
        // to this case alone.
        window->ClearLog();
        // Pump 2 follows the second file, so the new state is first read for the third.
        if (c.toggledAfterSecond) AtPump(2, [this] { window->ChkDenoise->toggle(); });
        ClickStartOn(QString::fromStdString(dir.Path()));
        window->PumpHook = nullptr;

        // The line depends on the box at the start of the run. Ticking it later smooths files 3
        // and 4 but writes no line.
        EXPECT_EQ(LogLines().count("✨ Applying image processing..."), c.tickedAtStart ? 1 : 0);
        for (int i = 1; i <= 4; ++i) {
            const QString path =
                QString::fromStdString(dir.Path()) + "/SER-Time=120000-N" + kDegree + QString::number(i) + ".jpg";
            EXPECT_EQ(ReadAll(path), c.smoothedFiles[std::size_t(i - 1)] ? smoothed : plain) << "file " << i;
        }
    }
}

TEST_F(SerConversionTest, FolderNamedLikeASerFileEndsTheRunWithAnError) {
    WriteSer("a.ser", Checkerboard(1, 2));
    // A folder with a matching name is taken as an entry to convert. It sorts between a.ser and
    // z.ser, so one file is finished before the error and one is never reached.
    ASSERT_TRUE(QDir(TempPath()).mkdir("x.ser"));
    WriteSer("z.ser", Checkerboard(3, 4));
    ClickStartOn(TempPath());

    EXPECT_EQ(Errors(), std::vector<QString>{TempPath("x.ser") + ": cannot open: Is a directory."});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(QFile::exists(TempPath("Memo.txt")));
    EXPECT_EQ(Previews(), QStringList{"SER-Time=120000-N" + kDegree + "1.jpg"});  // written before the error: kept
    // The bar keeps its state at the error: three entries were counted and one was done. The reset
    // at the end of a run is not reached.
    EXPECT_EQ(window->ProgressBar->maximum(), 3);
    EXPECT_EQ(window->ProgressBar->value(), 1);
    EXPECT_TRUE(window->ProcessingIsActive());
    EXPECT_EQ(LogLines().last(), "Processing SER file: " + TempPath("x.ser"));
}

TEST_F(SerConversionTest, FailedPreviewWriteEndsTheRunLeavingNoFile) {
    WriteSer("a.ser", Checkerboard(1, 2));
    files.failWriteAfterBytes = 10;
    ClickStartOn(TempPath());
    EXPECT_EQ(Errors(), std::vector<QString>{"Stream write error."});
    EXPECT_TRUE(Boxes().empty());
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
    EXPECT_EQ(QDir(TempPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ser"});
}

TEST_F(SerConversionTest, FailedMemoSaveSkipsItsLineAndKeepsTheBar) {
    WriteSer("a.ser", Checkerboard(1, 2));
    WriteSer("b.ser", Checkerboard(1, 2));
    // Both previews are written by the second pump, so the failure hits Memo.txt, the next file to
    // be written.
    AtPump(2, [this] { files.failWriteAfterBytes = 0; });
    ClickStartOn(TempPath());
    EXPECT_EQ(Boxes(), std::vector<QString>{"Processing Complete!"});
    EXPECT_EQ(Errors(), std::vector<QString>{"Stream write error."});
    EXPECT_TRUE(LogLinesStartingWith("Memo saved").isEmpty());
    // The bar is reset after Memo.txt is saved, so a failed save leaves it at 2.
    EXPECT_EQ(window->ProgressBar->value(), 2);
    EXPECT_EQ(Previews().size(), 2);
    EXPECT_FALSE(QFile::exists(TempPath("Memo.txt")));
}

TEST_F(SerConversionTest, EmptyFolderStillCompletes) {
    window->ChkDenoise->setChecked(true);
    ClickStartOn(TempPath());
    EXPECT_EQ(Boxes(), std::vector<QString>{"Processing Complete!"});
    EXPECT_EQ(LogLines(), (QStringList{"✨ Applying image processing...", "Memo saved as Memo.txt in: " + TempPath()}));
    EXPECT_EQ(window->ProgressBar->maximum(), 0);
    EXPECT_EQ(window->ProgressBar->value(), 0);
    EXPECT_TRUE(Previews().isEmpty());
    EXPECT_TRUE(QFile::exists(TempPath("Memo.txt")));
}

TEST_F(SerConversionTest, FolderDialogCancelAndMissingDir) {
    // A working folder that is gone is emptied before the dialog opens.
    const QString gone = TempPath("gone");
    ASSERT_TRUE(QDir().mkdir(gone));
    // A run over the empty folder makes it the working folder; only then is it deleted, so that
    // the window holds a path that no longer exists.
    ClickStartOn(gone);
    ASSERT_EQ(window->WorkingFolder(), gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const QStringList logBefore = LogLines();
    dialogs->calls.clear();
    dialogs->folderAnswers.push_back(std::nullopt);
    window->BtnStart->click();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, Kind::SelectDirectory);
    EXPECT_EQ(dialogs->calls[0].text, "Select Directory");
    EXPECT_TRUE(window->WorkingFolder().isEmpty());
    EXPECT_EQ(LogLines(), logBefore);

    // An existing one survives a cancel, and nothing runs.
    ClickStartOn(TempPath());
    // The first run made Memo.txt. Removing it turns its absence at the end into proof that the
    // cancelled click started no run.
    ASSERT_TRUE(QFile::remove(TempPath("Memo.txt")));
    dialogs->folderAnswers.push_back(std::nullopt);
    window->BtnStart->click();
    EXPECT_EQ(window->WorkingFolder(), TempPath());
    EXPECT_FALSE(QFile::exists(TempPath("Memo.txt")));
}

TEST_F(SerConversionTest, ProgressReachesTheMaximumWithTheLastFile) {
    for (const char* name : {"a.ser", "b.ser", "c.ser"}) WriteSer(name, Checkerboard(7, 8));
    std::vector<int> progress;
    // The bar is back at 0 when Start returns, so its values have to be gathered during the run,
    // at each pump.
    window->PumpHook = [&] { progress.push_back(window->ProgressBar->value()); };
    ClickStartOn(TempPath());
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(window->ProgressBar->maximum(), 3);
}

TEST_F(SerConversionTest, StartBetweenFilesRunsASecondFolderToItsEnd) {
    const TempFolder other;
    ASSERT_TRUE(other.Valid());
    WriteSer("a.ser", Checkerboard(1, 2));
    WriteSer("b.ser", Checkerboard(1, 2));
    WriteSer(QString::fromStdString(other.Path()), "o.ser", Checkerboard(3, 4));
    // The click happens inside the first run. The second folder's own file pumps as well, but as
    // pump 2 it does not trigger the action again.
    AtPump(1, [&] { ClickStartOn(QString::fromStdString(other.Path())); });
    ClickStartOn(TempPath());

    EXPECT_EQ(window->WorkingFolder(), QString::fromStdString(other.Path()));
    EXPECT_EQ(Boxes(), (std::vector<QString>{"Processing Complete!", "Processing Complete!"}));
    EXPECT_EQ(Previews().size(), 2);  // the first run went on with its own folder
    EXPECT_EQ(Previews(QString::fromStdString(other.Path())).size(), 1);
    EXPECT_TRUE(QFile::exists(TempPath("Memo.txt")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(other.Path()) + "/Memo.txt"));
    // The inner run ends first, so its Memo.txt line comes before that of the run it interrupted.
    EXPECT_EQ(LogLinesStartingWith("Memo saved as Memo.txt in: "),
              (QStringList{"Memo saved as Memo.txt in: " + QString::fromStdString(other.Path()),
                           "Memo saved as Memo.txt in: " + TempPath()}));
}

TEST_F(SerConversionTest, DepthTwelveGivesABlackPreview) {
    // At a depth of 12 each pixel takes two bytes: 6 x 5 = 30 pixels need 60. All are FF, yet the
    // preview expected is 30 black pixels.
    WriteWholeFile(TempPathUtf8("deep.ser"), SerBytes({6, 5, 12}, std::string(60, '\xFF')));
    SetModified(TempPathUtf8("deep.ser"), LocalTime(12, 0, 0));
    ClickStartOn(TempPath());
    EXPECT_EQ(ReadAll(Preview("120000", "1")), Bytes(EncodeJpeg(GrayBitmap(6, 5, std::string(30, '\0')))));
}

}  // namespace
}  // namespace quorvale::testing
