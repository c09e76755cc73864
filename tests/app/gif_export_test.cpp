// The GIF export command: the size question, the export over the index,
// output naming, Escape, and the divisor field.

#include <filesystem>
#include <functional>
#include <random>

#include <gif_lib.h>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "../gif/GifTestUtil.h"
#include "../support/FileBytes.h"
#include "../support/ImageFiles.h"
#include "WindowFixture.h"
#include "platform/ImageDecoder.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace quorvale::testing {
namespace {

const QString kConfirmText = QStringLiteral("Save GIF in full resolution [Yes] or smaller [No]?");
const QString kSavingLine = QStringLiteral("💾 Saving animation as GIF...");
const QString kEscLine = QStringLiteral("⏹ Esc pressed! Aborting GIF creation...");

QString SuccessLine(const QString& path) {
    return QStringLiteral("✅ GIF saved successfully: ") + path +
           QStringLiteral(" Note: the '~' character means '%' which poses problems for playing!");
}

// A smooth image with some texture, distinct per seed.
TBitmap32 TestImage(int w, int h, unsigned seed) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixelS(x, y,
                        Color32(std::uint8_t(x * 255 / std::max(1, w - 1)), std::uint8_t((y * 7 + seed * 40) % 256),
                                std::uint8_t(rng() % 32 + 100)));
    return b;
}

DecodedGif ReadGif(const QString& path) {
    return DecodeGifFile(path.toStdString());
}

class GifExport : public WindowFixture {
public:
    // Writes a PNG fixture into the working folder.
    void AddPng(const QString& name, const TBitmap32& bitmap) { fixtures::WritePng(TempPathUtf8(name), bitmap); }
    std::string PathIn(const QString& name) const { return TempPathUtf8(name); }

    // Plays the PNG files of the temporary folder, which becomes the working
    // folder, as the user would before an export; then stops the timer, drops
    // the playback log and clears the log box and the dialog record.
    void IndexThePngs() {
        dialogs->folderAnswers.push_back(TempPath());
        window->BtnPNGPlay->click();
        // The playback timer would show entries (and log them) at the
        // export's pumps.
        window->TimerPlayback->stop();
        QFile::remove(TempPath("PlaybackLog.txt"));
        window->ClearLog();
        dialogs->calls.clear();
    }

protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window->TimerPlayback->stop();
    }

    void ClickSave(ConfirmResult answer) {
        dialogs->confirmAnswers.push_back(answer);
        window->BtnSave->click();
    }

    // Names in the working folder, temporary files of the writer included.
    QStringList FolderNames() const {
        QStringList names;
        for (const std::string& name : temp.Names()) names << QString::fromStdString(name);
        return names;
    }
    QStringList GifNames() const { return FolderNames().filter(QStringLiteral(".gif")); }

    std::vector<QString> Errors() const { return dialogs->Texts(ScriptedDialogs::Kind::Error); }
};

TEST_F(GifExport, EmptyIndexLogsOneLineAndWritesNothing) {
    ClickSave(ConfirmResult::Yes);
    ClickSave(ConfirmResult::No);
    EXPECT_EQ(LogLines(), QStringList({"⛔ No images to save.", "⛔ No images to save."}));
    EXPECT_EQ(window->PanelSaveCount->text(), "0000");
    EXPECT_TRUE(FolderNames().isEmpty());
    EXPECT_TRUE(Errors().empty());
}

// The confirmation is asked with its own title and text; Yes is full size.
// Three entries whose second file was deleted give two frames, in order, at
// their decoded sizes; nothing is logged for the missing file.
TEST_F(GifExport, MissingFileIsSkippedSilently) {
    const TBitmap32 first = TestImage(640, 480, 1), third = TestImage(800, 600, 3);
    AddPng("a.png", first);
    AddPng("b.png", TestImage(30, 20, 2));
    AddPng("c.png", third);
    IndexThePngs();
    QFile::remove(TempPath("b.png"));

    ClickSave(ConfirmResult::Yes);

    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, ScriptedDialogs::Kind::Confirm);
    EXPECT_EQ(dialogs->calls[0].title, "Confirm");
    EXPECT_EQ(dialogs->calls[0].text, kConfirmText);
    const QString gifPath = TempPath("Animation_100~.gif");
    EXPECT_EQ(LogLines(), QStringList({kSavingLine, SuccessLine(gifPath)}));
    EXPECT_EQ(window->PanelSaveCount->text(), "2");
    EXPECT_EQ(GifNames(), QStringList({"Animation_100~.gif"}));

    const DecodedGif gif = ReadGif(gifPath);
    EXPECT_EQ(gif.ScreenWidth, 800);
    EXPECT_EQ(gif.ScreenHeight, 600);
    ASSERT_EQ(gif.Images.size(), 2u);
    EXPECT_EQ(gif.Images[0].Width, 640);
    EXPECT_EQ(gif.Images[0].Height, 480);
    EXPECT_EQ(gif.Images[1].Width, 800);
    EXPECT_EQ(gif.Images[1].Height, 600);
    EXPECT_LT(MeanAbsError(gif.Images[0], first), 8.0);
    EXPECT_LT(MeanAbsError(gif.Images[1], third), 8.0);
}

// An entry whose path is now a folder is skipped like a missing file; a
// path may hold "=" itself; files are decoded by content, so a JPEG that
// replaced a PNG after the load counts.
TEST_F(GifExport, FoldersAreSkippedAndFilesDecodedByContent) {
    const TBitmap32 png = TestImage(20, 10, 4);
    AddPng("a-folder.png", png);
    AddPng("SER-Time=1-N°1.png", png);
    AddPng("z-real.png", png);
    IndexThePngs();
    QFile::remove(TempPath("a-folder.png"));
    QDir(TempPath()).mkdir("a-folder.png");
    QImage jpeg(24, 16, QImage::Format_RGB32);
    jpeg.fill(QColor(200, 60, 20));
    ASSERT_TRUE(jpeg.save(TempPath("z-real.png"), "JPG", 95));

    ClickSave(ConfirmResult::Yes);

    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(window->PanelSaveCount->text(), "2");
    const DecodedGif gif = ReadGif(TempPath("Animation_100~.gif"));
    ASSERT_EQ(gif.Images.size(), 2u);
    EXPECT_EQ(gif.Images[0].Width, 20);
    EXPECT_LT(MeanAbsError(gif.Images[0], png), 8.0);
    EXPECT_EQ(gif.Images[1].Width, 24);
    EXPECT_LT(MeanAbsError(gif.Images[1], LoadImageFromFile(TempPathUtf8("z-real.png"))), 4.0);
}

struct ReducedCase {
    const char* name;
    QString divisor;
    std::vector<std::pair<int, int>> sources;
    std::vector<std::pair<int, int>> frames;  // as written in the file
    QString fileName;
};

class ReducedExport : public GifExport, public ::testing::WithParamInterface<ReducedCase> {};

TEST_P(ReducedExport, FramesAreWidthAndHeightDivN) {
    const auto& c = GetParam();
    window->EditValReducGif->setText(c.divisor);
    for (std::size_t i = 0; i < c.sources.size(); ++i)
        AddPng(QString("img%1.png").arg(i), TestImage(c.sources[i].first, c.sources[i].second, unsigned(i)));
    IndexThePngs();

    ClickSave(ConfirmResult::No);

    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(LogLines().last(), SuccessLine(TempPath(c.fileName)));
    const DecodedGif gif = ReadGif(TempPath(c.fileName));
    ASSERT_EQ(gif.Images.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(gif.Images[i].Width, c.frames[i].first);
        EXPECT_EQ(gif.Images[i].Height, c.frames[i].second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Divisors, ReducedExport,
    ::testing::Values(
        ReducedCase{"Quarter", "4", {{1001, 751}}, {{250, 187}}, "Animation_25~.gif"},
        // 9 div 10 = 0: that frame is left out, the others are written.
        ReducedCase{
            "ZeroWidthFrameLeftOut", "10", {{40, 30}, {9, 50}, {25, 20}}, {{4, 3}, {2, 2}}, "Animation_10~.gif"},
        ReducedCase{"One", "1", {{13, 7}}, {{13, 7}}, "Animation_100~.gif"},
        ReducedCase{"Three", "3", {{10, 10}}, {{3, 3}}, "Animation_33~.gif"}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeated exports take the next free name; a deleted "[1]" is filled again.
// Reduced exports are numbered apart from full-size ones.
TEST_F(GifExport, NamesNeverOverwriteEarlierExports) {
    AddPng("a.png", TestImage(8, 8, 1));
    IndexThePngs();
    for (int i = 0; i < 3; ++i) ClickSave(ConfirmResult::Yes);
    EXPECT_EQ(GifNames(), QStringList({"Animation_100~.gif", "Animation_100~[1].gif", "Animation_100~[2].gif"}));

    QFile::remove(TempPath("Animation_100~[1].gif"));
    ClickSave(ConfirmResult::Yes);
    EXPECT_EQ(LogLines().last(), SuccessLine(TempPath("Animation_100~[1].gif")));
    window->EditValReducGif->setText("2");
    ClickSave(ConfirmResult::No);
    EXPECT_EQ(LogLines().last(), SuccessLine(TempPath("Animation_50~.gif")));
    EXPECT_EQ(GifNames(), QStringList({"Animation_100~.gif", "Animation_100~[1].gif", "Animation_100~[2].gif",
                                       "Animation_50~.gif"}));
    EXPECT_TRUE(Errors().empty());
}

// A folder holding the first name is not a taken name; creating the file
// then fails with the file system's error and leaves nothing behind.
TEST_F(GifExport, FolderWithTheFirstNameGivesCannotCreate) {
    AddPng("a.png", TestImage(8, 8, 1));
    IndexThePngs();
    QDir(TempPath()).mkdir("Animation_25~.gif");
    ClickSave(ConfirmResult::No);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith("Cannot create file \"" + TempPath("Animation_25~.gif") + "\". "))
        << errors[0].toStdString();
    EXPECT_EQ(LogLines(), QStringList({kSavingLine}));
    EXPECT_EQ(FolderNames(), QStringList({"Animation_25~.gif", "a.png"}));
}

TEST_F(GifExport, DialogClosedWithoutChoiceDoesNothing) {
    AddPng("a.png", TestImage(8, 8, 1));
    IndexThePngs();
    window->FormKeyDown(Qt::Key_Escape);
    window->ClearLog();
    ClickSave(ConfirmResult::NoChoice);
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(window->PanelSaveCount->text(), "0000");
    EXPECT_TRUE(window->AbortRequested()) << "no export started";
    EXPECT_EQ(FolderNames(), QStringList({"a.png"}));
    EXPECT_EQ(dialogs->calls.size(), 1u);
}

struct FailureCase {
    const char* name;
    std::function<void(GifExport&)> setUp;  // fills the folder, indexes it, changes it
    QString divisor;
    QString error;  // as the error box shows it, before the path is inserted
    QString panelSaveCount;
};

class ExportFailure : public GifExport, public ::testing::WithParamInterface<FailureCase> {};

// Each failure ends the export with the error box; no success line, no file.
TEST_P(ExportFailure, EndsWithTheErrorAndNoFile) {
    const auto& c = GetParam();
    c.setUp(*this);
    const QStringList before = FolderNames();
    if (!c.divisor.isEmpty()) window->EditValReducGif->setText(c.divisor);
    dialogs->calls.clear();  // the field's own complaint about "-"

    ClickSave(c.divisor.isEmpty() ? ConfirmResult::Yes : ConfirmResult::No);

    EXPECT_EQ(Errors(), std::vector<QString>{c.error});
    EXPECT_EQ(LogLines(), QStringList({kSavingLine}));
    EXPECT_EQ(window->PanelSaveCount->text(), c.panelSaveCount);
    EXPECT_EQ(FolderNames(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFailure,
                         ::testing::Values(FailureCase{"EveryEntrySkipped",
                                                       [](GifExport& t) {
                                                           t.AddPng("a.png", TestImage(8, 8, 1));
                                                           t.AddPng("b.png", TestImage(8, 8, 2));
                                                           t.IndexThePngs();
                                                           std::filesystem::remove(t.PathIn("a.png"));
                                                           std::filesystem::remove(t.PathIn("b.png"));
                                                       },
                                                       "", "Cannot save empty GIF.", "1"},
                                           FailureCase{"UndecodableFile",
                                                       [](GifExport& t) {
                                                           for (const char* name : {"a.png", "b.png", "c.png"})
                                                               t.AddPng(name, TestImage(8, 8, 1));
                                                           t.IndexThePngs();
                                                           testing::WriteWholeFile(t.PathIn("b.png"),
                                                                                   "this is not an image at all");
                                                       },
                                                       "", "Unknown image format.", "1"},
                                           // The divisor field holds a lone "-": the reduced export fails at the
                                           // first entry that is decoded, not before.
                                           FailureCase{"DivisorNotAnInteger",
                                                       [](GifExport& t) {
                                                           t.AddPng("a.png", TestImage(8, 8, 1));
                                                           t.AddPng("b.png", TestImage(8, 8, 2));
                                                           t.IndexThePngs();
                                                           std::filesystem::remove(t.PathIn("a.png"));
                                                       },
                                                       "-", "'-' is not a valid integer value.", "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An Escape during the export stops it before the next entry is read: the
// frames so far are discarded, no file is written, one "⛔ " line says so.
TEST_F(GifExport, EscapeDuringExportStopsBeforeTheNextEntry) {
    for (int i = 0; i < 20; ++i) AddPng(QString("f%1.png").arg(i, 2, 10, QChar('0')), TestImage(16, 12, unsigned(i)));
    IndexThePngs();
    QStringList shown;
    window->PumpHook = [&] {
        shown << window->PanelSaveCount->text();
        if (window->PanelSaveCount->text() == "3" && !window->AbortRequested()) window->FormKeyDown(Qt::Key_Escape);
    };
    ClickSave(ConfirmResult::Yes);

    EXPECT_TRUE(Errors().empty());
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], kSavingLine);
    EXPECT_EQ(lines[1], kEscLine);
    EXPECT_TRUE(lines[2].startsWith("⛔ ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("3 frames")) << "entries 0..2 were converted";
    EXPECT_EQ(window->PanelSaveCount->text(), "3");
    EXPECT_EQ(shown.last(), "3") << "no later entry was started";
    EXPECT_TRUE(GifNames().isEmpty());
    EXPECT_EQ(FolderNames().filter(".quorvale").size(), 0);
}

// An Escape while no export runs is logged but never stops a later export.
TEST_F(GifExport, EscapeBeforeExportDoesNotStopIt) {
    AddPng("a.png", TestImage(8, 8, 1));
    AddPng("b.png", TestImage(8, 8, 2));
    IndexThePngs();
    window->FormKeyDown(Qt::Key_Escape);
    ClickSave(ConfirmResult::Yes);
    EXPECT_EQ(LogLines(), QStringList({kEscLine, kSavingLine, SuccessLine(TempPath("Animation_100~.gif"))}));
    EXPECT_EQ(ReadGif(TempPath("Animation_100~.gif")).Images.size(), 2u);
}

// The divisor and size are fixed at the start; Dir is read after the last
// entry, so a folder chosen meanwhile (by a conversion run started there)
// receives the file.
TEST_F(GifExport, DivisorFixedAtStartDirReadAtTheEnd) {
    AddPng("a.png", TestImage(40, 40, 1));
    AddPng("b.png", TestImage(40, 40, 2));
    IndexThePngs();
    ASSERT_TRUE(QDir(TempPath()).mkdir("later"));
    bool chosen = false;
    window->PumpHook = [&] {
        if (window->PanelSaveCount->text() == "1" && !chosen) {
            chosen = true;
            window->EditValReducGif->setText("2");
            dialogs->folderAnswers.push_back(TempPath("later"));
            window->BtnStart->click();
        }
    };
    ClickSave(ConfirmResult::No);  // divisor "4"
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(GifNames().isEmpty());
    const DecodedGif gif = ReadGif(TempPath("later/Animation_25~.gif"));
    ASSERT_EQ(gif.Images.size(), 2u);
    EXPECT_EQ(gif.Images[1].Width, 10);
    EXPECT_EQ(window->EditValReducGif->text(), "2");
}

struct FieldCase {
    const char* name;
    QString typed;
    QString after;
    QString error;  // empty: none
};

class DivisorField : public WindowFixture, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DivisorField, KeepsTheValueWithinOneToTen) {
    const auto& c = GetParam();
    window->EditValReducGif->setText(c.typed);
    EXPECT_EQ(window->EditValReducGif->text(), c.after);
    const auto errors = dialogs->Texts(ScriptedDialogs::Kind::Error);
    if (c.error.isEmpty()) {
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_EQ(errors, std::vector<QString>{c.error});
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DivisorField,
                         ::testing::Values(FieldCase{"Zero", "0", "1", ""}, FieldCase{"Negative", "-5", "1", ""},
                                           FieldCase{"Twelve", "12", "10", ""},
                                           FieldCase{"Huge", "2147483647", "10", ""},
                                           FieldCase{"InRange", "7", "7", ""}, FieldCase{"Ten", "10", "10", ""},
                                           FieldCase{"LoneMinus", "-", "-", "'-' is not a valid integer value."},
                                           FieldCase{"Letters", "abc", "abc", "'abc' is not a valid integer value."},
                                           FieldCase{"Empty", "", "", "'' is not a valid integer value."},
                                           FieldCase{"TooLarge", "99999999999", "99999999999",
                                                     "'99999999999' is not a valid integer value."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvale::testing
