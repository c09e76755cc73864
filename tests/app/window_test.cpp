// The window shell: controls, Escape, error display, log files, background.

#include <functional>
#include <stdexcept>

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "../support/ImageFiles.h"
#include "../support/TempFolder.h"
#include "WindowFixture.h"
#include "app/CaptionFont.h"
#include "app/GradientLayer.h"
#include "app/ImageView.h"
#include "platform/QtDialogs.h"

namespace quorvale::testing {
namespace {

// One row of the expected start state of the window. Rows are read by two tests: one compares the
// fields with the real control, the other uses the names to find the captions.
struct ControlRow {
    const char* name;
    const char* kind;  // Qt class standing in for the toolkit's control kind
    QString text;      // caption or text as shown ("" where the control has none)
    QRect geometry;
    bool visible;
};

// The order of the rows is the tab order the window must have, with ImgDisplay left out. A
// geometry is relative to the control's parent, as Qt reports it. A control moved in the tab order
// has to move here as well.
const ControlRow kControls[] = {
    {"BtnStart", "QPushButton", "Start", {8, 8, 41, 25}, true},
    {"BtnStop", "QPushButton", "Stop", {158, 8, 42, 25}, true},
    {"ProgressBar", "QProgressBar", "", {8, 39, 1026, 17}, true},
    {"Memo1", "quorvale::ActivityLog", "", {8, 96, 1026, 57}, true},
    {"ImgView321", "quorvale::ImageView", "", {8, 159, 1026, 610}, true},
    {"ImgDisplay", "quorvale::ImageDisplay", "", {3, 0, 998, 574}, true},
    {"ChkDenoise", "QCheckBox", "Denoise JPGs", {55, 16, 97, 17}, true},
    {"EditDelay", "QLineEdit", "1", {654, 62, 37, 23}, true},
    {"TrackGamma", "QSlider", "", {400, 747, 150, 45}, false},
    {"TrackContrast", "QSlider", "", {572, 747, 150, 45}, false},
    {"TrackSharpRadius", "QSlider", "", {40, 747, 150, 45}, false},
    {"TrackSharpStrength", "QSlider", "", {224, 747, 150, 45}, false},
    {"BtnPlay", "QPushButton", "Load JPGs & Play", {224, 8, 97, 25}, true},
    {"BtnPause", "QPushButton", "Pause", {448, 8, 75, 25}, true},
    {"BtnStopPlayback", "QPushButton", "Stop", {529, 8, 64, 25}, true},
    {"BtnBack", "QPushButton", "Back 1 Frame", {606, 8, 93, 25}, true},
    {"BtnForward", "QPushButton", "Forward 1 Frame", {813, 8, 101, 25}, true},
    {"BtnConfirmNextGroup", "QPushButton", "Jump to Next Group", {269, 62, 124, 23}, true},
    {"Panel1", "QLabel", "Slow Down Animation (10, 100, 1000 ... ms)", {408, 62, 240, 23}, true},
    {"BtnPNGPlay", "QPushButton", "Load PNGs & Play", {327, 8, 106, 25}, true},
    {"FOND321", "quorvale::GradientLayer", "", {741, 142, 60, 18}, true},
    {"PanelImageCounter", "QLabel", "Image Counter", {8, 62, 89, 23}, true},
    {"PanelGroupInfo", "QLabel", "Group Info", {103, 62, 154, 23}, true},
    {"BtnSave", "QPushButton", "Save as GIF | ESC to Abort", {734, 62, 153, 23}, true},
    {"PanelSaveCount", "QLabel", "0000", {893, 62, 36, 23}, true},
    {"EditValReducGif", "QLineEdit", "4", {1015, 62, 19, 23}, true},
    {"PanelReduction", "QLabel", "GIF Scale: 1 /", {935, 62, 74, 23}, true},
    {"BtnBack10", "QPushButton", "Back 10 Frames", {705, 8, 102, 25}, true},
    {"BtnForward10", "QPushButton", "Forward 10 Frames", {920, 8, 114, 25}, true},
};

// The text a user sees: "&&" is one plain ampersand.
QString ShownText(QWidget* widget) {
    // Push buttons and check boxes share the QAbstractButton branch. A line edit returns early
    // because it shows its text as it stands, with no ampersand rule. Other widgets give an empty
    // string, which is what their rows hold.
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    } else {
        return {};
    }
    // A button text of "Load JPGs && Play" becomes "Load JPGs & Play", the form used in the table.
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

class WindowShell : public WindowFixture {};

TEST_F(WindowShell, ControlTable) {
    window->show();
    QStringList expectedTabOrder;
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* control = window->findChild<QWidget*>(QLatin1String(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.kind);
        EXPECT_EQ(ShownText(control), row.text);
        if (QLatin1String(row.name) != QLatin1String("FOND321")) {  // it fills the window once shown
            EXPECT_EQ(control->geometry(), row.geometry);
        }
        // This asks whether the control would show with the window, so the four hidden sliders are
        // told apart from controls that are merely covered.
        EXPECT_EQ(control->isVisibleTo(window.get()), row.visible);
        EXPECT_TRUE(control->isEnabled());
        if (QLatin1String(row.name) != QLatin1String("ImgDisplay")) expectedTabOrder << row.name;  // no tab stop
    }
    // The focus chain also holds the controls' inner widgets; the table's
    // controls must appear in it in table order.
    QStringList tabOrder;
    QWidget* widget = window->BtnStart;
    // The chain is circular, so the walk ends when it is back at BtnStart. Names are taken once
    // and just from direct children of the window, which leaves out the inner parts of compound
    // widgets.
    do {
        if (expectedTabOrder.contains(widget->objectName()) && widget->parentWidget() == window.get() &&
            !tabOrder.contains(widget->objectName()))
            tabOrder << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != window->BtnStart);
    EXPECT_EQ(tabOrder, expectedTabOrder);
}

TEST_F(WindowShell, WindowProperties) {
    EXPECT_EQ(window->windowTitle(), "Quorvale V1.1");
    EXPECT_EQ(window->size(), QSize(1042, 793));
    EXPECT_EQ(window->objectName(), "SERFirstFramePlayer");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->ChkDenoise->isChecked());
    // The timer already runs in a window without images, so a test that needs it quiet has to stop
    // it first, as LoadFrames does.
    EXPECT_TRUE(window->TimerPlayback->isActive());
    EXPECT_EQ(window->TimerPlayback->interval(), 1000);
    EXPECT_TRUE(window->WorkingFolder().isEmpty());
    EXPECT_TRUE(window->Playback().Index().Entries.empty());
    EXPECT_FALSE(window->AbortRequested());
    EXPECT_FALSE(window->ProcessingIsActive());
}

// Every caption shows whole in the font the window draws it in, whatever the
// system gave for the request; CTest runs this again with only DejaVu fonts.
class CaptionFit : public WindowFixture {};

TEST_F(CaptionFit, EveryCaptionFitsTheRoomItsControlLeaves) {
    // The variable names a font family that this run should not have. If the family is still
    // there, the run would not measure what it is meant to, so it fails at once. When the variable
    // is unset, the check is skipped.
    if (const QByteArray hidden = qgetenv("QUORVALE_HIDDEN_FACE"); !hidden.isEmpty())
        ASSERT_FALSE(QFontDatabase::hasFamily(QString::fromUtf8(hidden)))
            << "the font set-up of this run does not work";
    window->show();
    const QFont font = window->font();
    EXPECT_LE(font.pixelSize(), 12);
    const QString drawnIn = QFontInfo(font).family() + " " + QString::number(font.pixelSize()) + " px";
    int captions = 0;
    for (const ControlRow& row : kControls) {
        const auto* control = window->findChild<QWidget*>(QLatin1String(row.name));
        ASSERT_NE(control, nullptr);
        // CaptionOf gives the text, the flags it is measured with and the room inside the control.
        // Controls without a caption are passed over.
        const Caption caption = CaptionOf(*control);
        if (caption.Text.isEmpty()) continue;
        ++captions;
        EXPECT_EQ(control->font(), font) << row.name;
        // The caption's own flags are used because flags can change the size, for example by
        // treating an ampersand as a shortcut mark.
        const QSize text = QFontMetrics(control->font()).size(caption.TextFlags, caption.Text);
        EXPECT_TRUE(text.width() <= caption.Room.width() && text.height() <= caption.Room.height())
            << row.name << " \"" << caption.Text.toStdString() << "\" is " << text.width() << " x " << text.height()
            << " in " << drawnIn.toStdString() << "; its control leaves " << caption.Room.width() << " x "
            << caption.Room.height();
    }
    // Without this count the test would pass if CaptionOf returned nothing for a control.
    EXPECT_EQ(captions, 18);  // 12 buttons, the check box and 5 panels
}

// ---- Escape --------------------------------------------------------------------

void PressKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack. No release follows; a press alone has to be enough.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver, &press);
}

class EscapeKey : public WindowFixture {
protected:
    // Key events go to whichever widget has the focus, so the window is shown and made active
    // before a control is given the focus.
    void SetUp() override {
        WindowFixture::SetUp();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        window->BtnSave->setFocus();
    }
    QWidget* Focused() const { return QApplication::focusWidget() ? QApplication::focusWidget() : window.get(); }
};

TEST_F(EscapeKey, EachPressSetsTheFlagAndLogsOnce) {
    PressKey(Focused(), Qt::Key_Escape);
    EXPECT_TRUE(window->AbortRequested());
    PressKey(Focused(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(LogLines(),
              QStringList({"⏹ Esc pressed! Aborting GIF creation...", "⏹ Esc pressed! Aborting GIF creation..."}));
}

TEST_F(EscapeKey, OtherKeysDoNothing) {
    PressKey(Focused(), Qt::Key_Return);
    PressKey(Focused(), Qt::Key_A);
    EXPECT_FALSE(window->AbortRequested());
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(EscapeKey, TheFocusedControlStillReceivesTheKey) {
    window->EditDelay->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window->EditDelay);
    // The field starts at 1 and the digit lands behind it, giving 15. The text is still 15 after
    // Escape, so the window notices that key without undoing the entry.
    PressKey(window->EditDelay, Qt::Key_5, Qt::NoModifier, "5");
    PressKey(window->EditDelay, Qt::Key_Escape);
    EXPECT_EQ(window->EditDelay->text(), "15");
    EXPECT_TRUE(window->AbortRequested());
}

TEST_F(EscapeKey, EscapeInsideADialogDoesNotCount) {
    // The dialog is a child of the window, so this shows that the window tells its own keys from
    // those of a dialog above it.
    QDialog dialog(window.get());
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    dialog.setFocus();
    PressKey(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());  // the dialog itself closed
    EXPECT_FALSE(window->AbortRequested());
    EXPECT_TRUE(LogLines().isEmpty());
}

// ---- The application's error display ---------------------------------------------

TEST(ErrorDisplay, TitleComesFromTheExecutableName) {
    // The folder and the last extension are dropped, the first character is kept and the rest goes
    // to lower case. So a.B.c becomes a.B and then a.b, and quorvale keeps its small q.
    EXPECT_EQ(ApplicationTitleFromPath("/usr/bin/quorvale"), "quorvale");
    EXPECT_EQ(ApplicationTitleFromPath("/opt/Quorvale-Test.bin"), "Quorvale-test");
    EXPECT_EQ(ApplicationTitleFromPath("/x/CAPTUREVIEW.EXE"), "Captureview");
    EXPECT_EQ(ApplicationTitleFromPath("/x/a.B.c"), "a.b");
}

TEST(ErrorDisplay, FullStopRule) {
    // A full stop is added when the last character's code is above that of the full stop, 46. '?'
    // is 63 and gets one; '-' is 45 and ')' is 41, so they do not. An empty text stays empty.
    EXPECT_EQ(ErrorBoxText(""), "");
    EXPECT_EQ(ErrorBoxText("Cannot save empty GIF"), "Cannot save empty GIF.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Really?"), "Really?.");  // '?' sits above the full stop
    EXPECT_EQ(ErrorBoxText("x -"), "x -");           // '-' sits below it
    EXPECT_EQ(ErrorBoxText("'abc' is not valid)"), "'abc' is not valid)");
    EXPECT_EQ(ErrorBoxText("bad 📂"), "bad 📂.");
}

TEST_F(WindowShell, AThrowingHandlerShowsTheErrorBoxAndTheWindowCarriesOn) {
    window->RunHandler([] { throw std::runtime_error("Invalid image size"); });
    // A thrown value that is not a standard exception must reach the error box as well. Its text
    // is left open here; just the kind of box is checked.
    window->RunHandler([] { throw 42; });
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(dialogs->calls[0].title, TSERFirstFramePlayer::ApplicationTitle());
    EXPECT_EQ(dialogs->calls[0].text, "Invalid image size.");
    EXPECT_EQ(dialogs->calls[1].kind, ScriptedDialogs::Kind::Error);
    window->AppendLog("still working");
    EXPECT_EQ(LogLines(), QStringList{"still working"});
}

// ---- Activity log files -----------------------------------------------------------

TEST_F(WindowShell, EmptyLogGivesEmptyFilesWithoutMarkUnderWindows1252) {
    // Windows-1252 has no byte order mark, so an empty log gives files of zero bytes. They have to
    // be created all the same.
    window->LogCodePage = CodePage::Windows1252;
    window->SaveMemoToFile(TempPath());
    window->SaveLogText(TempPath("PlaybackLog.txt"));
    EXPECT_EQ(ReadAll(TempPath("Memo.txt")), QByteArray());
    EXPECT_TRUE(QFile::exists(TempPath("Memo.txt")));
    EXPECT_EQ(ReadAll(TempPath("PlaybackLog.txt")), QByteArray());
}

TEST_F(WindowShell, LogFilesUnderBothCodePages) {
    window->AppendLog("⛔ No valid image groups found.");
    window->AppendLog("SER-Time=210536-N°07.jpg — é");
    window->LogCodePage = CodePage::Windows1252;
    window->SaveMemoToFile(TempPath());
    // The sign that Windows-1252 lacks becomes a question mark; the degree sign is B0, the long
    // dash 97 and é E9. The literal is split after \xB0 because the digits 0 and 7 would otherwise
    // be read as part of the escape.
    const QByteArray ansi(
        "? No valid image groups found.\r\nSER-Time=210536-N\xB0"
        "07.jpg \x97 \xE9\r\n");
    EXPECT_EQ(ReadAll(TempPath("Memo.txt")), ansi);
    window->SaveLogText(TempPath("PlaybackLog.txt"));
    EXPECT_EQ(ReadAll(TempPath("PlaybackLog.txt")), ansi);

    // The same log now goes out as UTF-8 with its mark. The ⛔ is back, so the earlier save with
    // its question mark did not change the log.
    window->LogCodePage = CodePage::Utf8;
    window->SaveMemoToFile(TempPath());
    EXPECT_EQ(ReadAll(TempPath("Memo.txt")), QByteArray("\xEF\xBB\xBF") + QString("⛔ No valid image groups found.\r\n"
                                                                                  "SER-Time=210536-N°07.jpg — é\r\n")
                                                                              .toUtf8());
    // Two saves of an unchanged log are identical.
    const QByteArray first = ReadAll(TempPath("Memo.txt"));
    window->SaveMemoToFile(TempPath());
    EXPECT_EQ(ReadAll(TempPath("Memo.txt")), first);
}

TEST_F(WindowShell, AWrappedLineIsTwoLinesInMemoAndOneInPlaybackLog) {
    const QString longLine = QString("word ").repeated(80).trimmed();  // wider than the box
    window->AppendLog(longLine);
    window->AppendLog("short");
    window->SaveMemoToFile(TempPath());
    window->SaveLogText(TempPath("PlaybackLog.txt"));

    // mid(3) takes off the three bytes of the UTF-8 mark. The text ends with CR LF, so the split
    // gives an empty last piece.
    const QStringList memo = QString::fromUtf8(ReadAll(TempPath("Memo.txt")).mid(3)).split("\r\n");
    ASSERT_GE(memo.size(), 4);  // two or more pieces, "short", and the empty tail
    EXPECT_EQ(memo.back(), "");
    EXPECT_EQ(memo[memo.size() - 2], "short");
    // Joining the pieces with nothing between them gives the line back, so a wrapped line keeps
    // the space at which it was broken.
    EXPECT_EQ(QStringList(memo.mid(0, memo.size() - 2)).join(""), longLine);

    EXPECT_EQ(ReadAll(TempPath("PlaybackLog.txt")), QByteArray("\xEF\xBB\xBF") + (longLine + "\r\nshort\r\n").toUtf8());
}

TEST_F(WindowShell, TypedTextIsSavedWhereItWasTyped) {
    window->AppendLog("first");
    window->Memo1->moveCursor(QTextCursor::End);
    window->Memo1->insertPlainText("typed");
    window->SaveLogText(TempPath("PlaybackLog.txt"));
    // The typed line was not ended, so the file has no CR LF after it.
    EXPECT_EQ(ReadAll(TempPath("PlaybackLog.txt")).mid(3), QByteArray("first\r\ntyped"));
    window->AppendLog("after");
    window->SaveMemoToFile(TempPath());
    // AppendLog closes the open line first; otherwise the file would read typedafter.
    EXPECT_EQ(ReadAll(TempPath("Memo.txt")).mid(3), QByteArray("first\r\ntyped\r\nafter\r\n"));
}

TEST_F(WindowShell, SaveIntoAMissingFolderFailsAndLeavesTheLogAsItWas) {
    window->AppendLog("kept");
    const QString missing = TempPath("missing");
    try {
        window->SaveMemoToFile(missing);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Cannot create file \"" + missing + "/Memo.txt\". No such file or directory");
    }
    EXPECT_EQ(LogLines(), QStringList{"kept"});
    EXPECT_FALSE(QFile::exists(missing));
}

// ---- Background gradient ----------------------------------------------------------

struct GradientCase {
    int width;
    int column;
    int red, green, blue;
};

class Gradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(Gradient, ColumnColours) {
    const GradientCase& c = GetParam();
    TBitmap32 bitmap;
    PaintGradient(bitmap, c.width, 3);
    ASSERT_EQ(bitmap.Width(), c.width);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(bitmap.PixelS(c.column, y), Color32(c.red, c.green, c.blue, 255));
}

// The values run from 0, 128, 128 towards 192, 192, 192 by column / width, with fractions cut off.
// Width 3, column 2 gives 192 * 2 / 3 = 128 and 128 + 64 * 2 / 3 = 170. The last column stays
// short of the end colour: 1041 / 1042 gives 191.
INSTANTIATE_TEST_SUITE_P(Columns, Gradient,
                         ::testing::Values(GradientCase{1, 0, 0, 128, 128}, GradientCase{2, 0, 0, 128, 128},
                                           GradientCase{2, 1, 96, 160, 160}, GradientCase{3, 1, 64, 149, 149},
                                           GradientCase{3, 2, 128, 170, 170}, GradientCase{100, 50, 96, 160, 160},
                                           GradientCase{100, 99, 190, 191, 191}, GradientCase{1042, 0, 0, 128, 128},
                                           GradientCase{1042, 521, 96, 160, 160},
                                           GradientCase{1042, 1041, 191, 191, 191}));

TEST(GradientSize, ZeroWidthOrHeightLeavesTheBitmapAlone) {
    TBitmap32 bitmap;
    PaintGradient(bitmap, 4, 2);
    // The copy holds the 4 x 2 picture; a call with a zero side must neither resize nor clear it.
    const TBitmap32 before = bitmap;
    PaintGradient(bitmap, 0, 10);
    PaintGradient(bitmap, 10, 0);
    EXPECT_EQ(bitmap, before);
}

TEST_F(WindowShell, LayerFillsTheClientAreaBehindEveryControlAndFollowsResizes) {
    // Before the first show the layer is its small designed size.
    window->UpdateGradient();
    EXPECT_EQ(window->FOND321->Bitmap().Width(), 60);
    window->show();
    EXPECT_EQ(window->FOND321->geometry(), window->rect());
    EXPECT_EQ(window->FOND321->Bitmap().Width(), 1042);
    EXPECT_EQ(window->FOND321->Bitmap().Height(), 793);
    // Qt keeps siblings in stacking order in this list, so index 0 lies beneath the other
    // controls.
    EXPECT_EQ(window->children().indexOf(window->FOND321), 0);  // bottom of the stack

    window->resize(600, 0);
    // Lets pending events through, so that the layer has seen the new size before it is checked.
    QApplication::processEvents();
    EXPECT_EQ(window->FOND321->Bitmap().Width(), 1042);  // zero height: left alone
    window->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->FOND321->Bitmap().Width(), 500);
    // Column 250 of 500 is halfway, so the colour is that of the table's middle columns, here in
    // the last row.
    EXPECT_EQ(window->FOND321->Bitmap().PixelS(250, 299), Color32(96, 160, 160));
    EXPECT_EQ(window->children().indexOf(window->FOND321), 0);
    EXPECT_EQ(window->BtnStart->geometry(), QRect(8, 8, 41, 25));  // controls stay put
}

}  // namespace
}  // namespace quorvale::testing

// ---- Event bindings ---------------------------------------------------------------
// Each control's event reaches its own handler: the first visible effect of
// that handler is checked.

namespace quorvale::testing {
namespace {

// A fresh window for one row, with scripted dialogs.
struct Bindings {
    // The window takes ownership of the dialogs, so the plain pointer is fetched before the move.
    // It is for use while the window lives.
    Bindings() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<TSERFirstFramePlayer>(std::move(scripted), workers);
    }
    TSERFirstFramePlayer& W() { return *window; }
    ScriptedDialogs& D() { return *dialogs; }
    QStringList Log() const { return window->Memo1->LogicalLines(); }

    // Declared before the window, so they exist when it is built and outlive it on destruction.
    Workers workers{1};
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TSERFirstFramePlayer> window;
};

// One row: act triggers the control, check looks for what its handler did. The control's name
// serves just to label a failure.
struct BindingRow {
    const char* control;
    std::function<void(Bindings&)> act;
    std::function<void(Bindings&)> check;
};

void Click(TSERFirstFramePlayer& w, const char* name) {
    w.findChild<QPushButton*>(QLatin1String(name))->click();
}

// Loads 25 one-pixel frames, shown at no position yet, and clicks the
// buttons in `path` to move there.
void LoadFrames(TSERFirstFramePlayer& w, std::initializer_list<const char*> path = {}) {
    // The folder and the images are static, so they are made at the first call and shared by later
    // windows.
    static const TempFolder folder;
    static const bool written = [] {
        // The numbers 10 to 34 have two digits each, so the order by name is the numeric order.
        for (int i = 10; i < 35; ++i) fixtures::WriteJpeg(folder.Path(std::to_string(i) + ".jpg"), 1, 1);
        return true;
    }();
    (void)written;
    // A tick after loading would move the position and spoil the expected counters, so the timer
    // is stopped before the images come in.
    w.TimerPlayback->stop();
    w.LoadImageGroups(QString::fromStdString(folder.Path()), "JPG");
    // Loading leaves the position at the first image: one step forward gives image 2, ten give
    // image 11.
    for (const char* button : path) Click(w, button);
}
QString Counter(Bindings& f) {
    return f.W().PanelImageCounter->text();
}

TEST(ControlBindings, EachEventRunsItsHandler) {
    const QString noFolderJpg = QStringLiteral("⛔ Aborted : no folder selected.");
    const QString noFolderPng = QStringLiteral("⛔ borted : no folder selectedé.");
    const std::vector<BindingRow> rows = {
        {"BtnStart",
         [](Bindings& f) {
             f.D().folderAnswers.push_back(std::nullopt);
             Click(f.W(), "BtnStart");
         },
         [](Bindings& f) {
             EXPECT_EQ(f.D().Texts(ScriptedDialogs::Kind::SelectDirectory), std::vector<QString>{"Select Directory"});
         }},
        {"BtnStop", [](Bindings& f) { Click(f.W(), "BtnStop"); },
         [](Bindings& f) {
             EXPECT_EQ(f.D().Texts(ScriptedDialogs::Kind::Message), std::vector<QString>{"Processing stopped!"});
         }},
        {"BtnPlay",
         [](Bindings& f) {
             f.D().folderAnswers.push_back(std::nullopt);
             Click(f.W(), "BtnPlay");
         },
         [noFolderJpg](Bindings& f) {
             EXPECT_EQ(f.Log(), QStringList({"🔎 Checking presence of Memo.txt...", noFolderJpg}));
         }},
        {"BtnPNGPlay",
         [](Bindings& f) {
             f.D().folderAnswers.push_back(std::nullopt);
             Click(f.W(), "BtnPNGPlay");
         },
         [noFolderPng](Bindings& f) {
             EXPECT_EQ(f.Log(), QStringList({"🔎 Checking presence of Memo.txt...", noFolderPng}));
         }},
        {"BtnPause", [](Bindings& f) { Click(f.W(), "BtnPause"); },
         [](Bindings& f) {
             // The timer runs from the start, so the first click pauses even without images.
             EXPECT_EQ(f.W().BtnPause->text(), "Resume");
             EXPECT_FALSE(f.W().TimerPlayback->isActive());
         }},
        {"BtnStopPlayback",
         [](Bindings& f) {
             // From image 11, stopping goes back to image 1 and leaves the button ready to resume.
             LoadFrames(f.W(), {"BtnForward10"});
             Click(f.W(), "BtnStopPlayback");
         },
         [](Bindings& f) {
             EXPECT_EQ(Counter(f), "Image 1 / 25");
             EXPECT_EQ(f.W().BtnPause->text(), "Resume");
         }},
        {"BtnConfirmNextGroup", [](Bindings& f) { Click(f.W(), "BtnConfirmNextGroup"); },
         [](Bindings& f) { EXPECT_EQ(f.Log(), QStringList{"⛔ No groups available."}); }},
        {"BtnBack",
         [](Bindings& f) {
             LoadFrames(f.W(), {"BtnForward10"});
             Click(f.W(), "BtnBack");
         },
         [](Bindings& f) { EXPECT_EQ(Counter(f), "Image 10 / 25"); }},
        {"BtnForward",
         [](Bindings& f) {
             LoadFrames(f.W());
             Click(f.W(), "BtnForward");
         },
         [](Bindings& f) { EXPECT_EQ(Counter(f), "Image 2 / 25"); }},
        {"BtnBack10",
         [](Bindings& f) {
             // 1 + 10 + 1 = 12, and ten back give 2. Starting further on keeps the jump clear of
             // the start of the list.
             LoadFrames(f.W(), {"BtnForward10", "BtnForward"});
             Click(f.W(), "BtnBack10");
         },
         [](Bindings& f) { EXPECT_EQ(Counter(f), "Image 2 / 25"); }},
        {"BtnForward10",
         [](Bindings& f) {
             LoadFrames(f.W());
             Click(f.W(), "BtnForward10");
         },
         [](Bindings& f) { EXPECT_EQ(Counter(f), "Image 11 / 25"); }},
        {"BtnSave",
         [](Bindings& f) {
             // Closing the question without a choice ends the save here, so the question is the
             // single dialog.
             f.D().confirmAnswers.push_back(ConfirmResult::NoChoice);
             Click(f.W(), "BtnSave");
         },
         [](Bindings& f) {
             const auto& calls = f.D().calls;
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].kind, ScriptedDialogs::Kind::Confirm);
             EXPECT_EQ(calls[0].title, "Confirm");
             EXPECT_EQ(calls[0].text, "Save GIF in full resolution [Yes] or smaller [No]?");
         }},
        {"EditDelay", [](Bindings& f) { f.W().EditDelay->setText("0"); },
         [](Bindings& f) { EXPECT_EQ(f.W().EditDelay->text(), "1"); }},
        {"EditValReducGif", [](Bindings& f) { f.W().EditValReducGif->setText("12"); },
         [](Bindings& f) { EXPECT_EQ(f.W().EditValReducGif->text(), "10"); }},
        {"TimerPlayback",
         [](Bindings& f) {
             auto& w = f.W();
             LoadFrames(w);
             w.TimerPlayback->start(1);
             QElapsedTimer clock;
             clock.start();
             // Waits for the first tick that moves on from index 0, for about 5 seconds at most.
             while (w.Playback().CurrentIndex() == 0 && clock.elapsed() < 5000)
                 QApplication::processEvents(QEventLoop::WaitForMoreEvents);
             // Stopped at once, so that no further tick moves past image 2 before the check.
             w.TimerPlayback->stop();
         },
         [](Bindings& f) { EXPECT_EQ(Counter(f), "Image 2 / 25"); }},
    };
    for (const BindingRow& row : rows) {
        SCOPED_TRACE(row.control);
        // A fresh window per row keeps one control's effects out of the next row.
        Bindings fixture;
        row.act(fixture);
        row.check(fixture);
    }
}

}  // namespace
}  // namespace quorvale::testing

// ---- The real Yes/No dialog ----------------------------------------------------------

namespace quorvale::testing {
namespace {

// Acts on the modal box once it is open (its own event loop runs the timer).
void WhenBoxIsOpen(std::function<void(QMessageBox&)> action, int triesLeft = 200) {
    // Has to be called before the dialog is opened, because ConfirmYesNo returns only after the
    // box is closed. The timer looks every 5 ms; with 200 tries left it looks up to 201 times,
    // about one second, then reports a failure.
    QTimer::singleShot(5, [action, triesLeft] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            action(*box);
        } else if (triesLeft > 0) {
            WhenBoxIsOpen(action, triesLeft - 1);
        } else {
            ADD_FAILURE() << "the box never opened";
        }
    });
}

TEST(QtConfirmDialog, EscapeAndTheCloseBoxChooseNothing) {
    QtDialogs dialogs;
    WhenBoxIsOpen([](QMessageBox& box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
    });
    EXPECT_EQ(dialogs.ConfirmYesNo(nullptr, "Confirm", "Save?"), ConfirmResult::NoChoice);

    // Both ways of leaving must give NoChoice and not No, which would be an answer.
    WhenBoxIsOpen([](QMessageBox& box) { box.close(); });
    EXPECT_EQ(dialogs.ConfirmYesNo(nullptr, "Confirm", "Save?"), ConfirmResult::NoChoice);
}

TEST(QtConfirmDialog, YesIsTheDefaultAndNoIsAChoice) {
    QtDialogs dialogs;
    WhenBoxIsOpen([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Confirm");
        EXPECT_EQ(box.text(), "Save?");
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Yes);
        // The click also closes the box; without it ConfirmYesNo would not return.
        box.defaultButton()->click();
    });
    EXPECT_EQ(dialogs.ConfirmYesNo(nullptr, "Confirm", "Save?"), ConfirmResult::Yes);

    WhenBoxIsOpen([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    EXPECT_EQ(dialogs.ConfirmYesNo(nullptr, "Confirm", "Save?"), ConfirmResult::No);
}

}  // namespace
}  // namespace quorvale::testing
