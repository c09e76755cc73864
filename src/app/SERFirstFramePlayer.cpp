/*
 * Builds the window and its controls, routes their signals to the handlers, and provides the
 * services those handlers share: the log and its files, the folder choice, the event pump and the
 * error box. Controls must exist before their signals are connected and their captions measured,
 * and the key filter goes in last. Button clicks, text changes, timer ticks, key presses, shows
 * and resizes all pass through RunHandler, which turns an exception into an error box instead of
 * letting it escape into Qt. The gradient background keeps its designed rectangle until the first
 * show and from then on follows the client area. Free functions at the top convert paths and shape
 * the texts of message boxes.
 */
#include "app/SERFirstFramePlayer.h"

#include <new>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTimer>

#include "app/ActivityLog.h"
#include "app/CaptionFont.h"
#include "app/GradientLayer.h"
#include "app/ImageView.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"

namespace quorvale {

namespace {

// A panel serving as a caption or counter: centred text on a raised frame.
// It is not a label in the sense of RestoreLabelsOnTop.
class PanelLabel final : public QLabel {
public:
    // Filling its own background keeps the panel opaque; otherwise the gradient layer lying
    // beneath it would show through.
    PanelLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAutoFillBackground(true);
    }
};

// With minimum and maximum both 0 (a run over a folder without SER files),
// Qt's bar would show a busy animation; the bar simply stays empty.
class ProgressBarWithEmptyRange final : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (minimum() != maximum()) {
            QProgressBar::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        // Only the style option is changed, so the bar is drawn as 0 of 1 while minimum() and
        // maximum() still report the equal values that were set.
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 0;
        painter.drawControl(QStyle::CE_ProgressBar, option);
    }
};

// Returns the widget with its own type, so one expression can create it, place it and assign it to
// a typed member. The position is relative to the widget's parent.
template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                        int height) {
    return Place(new QPushButton(caption, parent), name, left, top, width, height);
}

QSlider* MakeHiddenTrackBar(QWidget* parent, const char* name, int left, int top) {
    auto* slider = Place(new QSlider(Qt::Horizontal, parent), name, left, top, 150, 45);
    slider->setRange(0, 10);  // the toolkit's default track bar range
    // Hidden explicitly, because a child that was merely never shown would appear together with
    // the window.
    slider->hide();
    return slider;
}

}  // namespace

// "/opt/My.Player.EXE" gives "My.player": only the last extension goes, and the first letter keeps
// its case. A dot at index 0 does not count as the start of an extension, so ".tool" stays whole,
// as does a name without a dot.
QString ApplicationTitleFromPath(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    if (base.isEmpty()) return base;
    return base.left(1) + base.mid(1).toLower();
}

// Uses Qt's file-name encoding rather than plain UTF-8, so that the bytes match what the system
// calls expect. DisplayPath is the way back.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString DisplayPath(const std::string& localPath) {
    return QFile::decodeName(QByteArray::fromStdString(localPath));
}

// The comparison is by character code, with the full stop at 0x2E: "Failed" becomes "Failed.",
// while "Done!" stays because "!" is 0x21. The empty test must come first, since back() needs at
// least one character.
QString ErrorBoxText(const QString& message) {
    if (message.isEmpty() || message.back().unicode() <= u'.') return message;
    return message + QLatin1Char('.');
}

// `dialogs` must not be null, since it is dereferenced without a test. The player receives the
// same workers as the window.
TSERFirstFramePlayer::TSERFirstFramePlayer(std::unique_ptr<IDialogs> dialogs, Workers& workers, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)), workers_(workers), player_(workers) {
    setObjectName(QStringLiteral("SERFirstFramePlayer"));
    setWindowTitle(QStringLiteral("Quorvale V1.1"));
    // CustomizeWindowHint stops Qt from adding its default title bar buttons, so just those named
    // here appear and there is no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Where the designed face is absent, the request is drawn in one of its
    // proportions (Liberation Sans, which the package brings) where there is one.
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                                            QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("Segoe UI"));
    // A size in pixels keeps the text in proportion to the controls, whose rectangles are fixed in
    // pixels too.
    font.setPixelSize(12);
    setFont(font);
    // The width leaves 8 pixels on both sides of the widest controls (8 + 1026 + 8 = 1042). Qt
    // holds back the resize event of a window not yet visible, so FormResize does not run here,
    // where FOND321 is still null.
    resize(1042, 793);

    CreateControls();
    WireEvents();
    // A caption the face in use would cut off gets another face or size.
    QList<Caption> captions;
    // Direct children only, so ImgDisplay, which sits inside ImgView321, is not measured. The base
    // font has to be set before this, as the controls inherit it.
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) captions << CaptionOf(*control);
    setFont(FitCaptions(font, captions));

    // Key preview: the window sees key presses before the focused control.
    qApp->installEventFilter(this);
}

TSERFirstFramePlayer::~TSERFirstFramePlayer() {
    // Taken out first, so that no event reaches the filter while the members and child controls
    // are being destroyed.
    qApp->removeEventFilter(this);
}

void TSERFirstFramePlayer::CreateControls() {
    // Creation order is the tab order and the stacking order.
    BtnStart = MakeButton(this, "BtnStart", QStringLiteral("Start"), 8, 8, 41, 25);
    BtnStop = MakeButton(this, "BtnStop", QStringLiteral("Stop"), 158, 8, 42, 25);
    ProgressBar = Place(new ProgressBarWithEmptyRange(this), "ProgressBar", 8, 39, 1026, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    Memo1 = Place(new ActivityLog(this), "Memo1", 8, 96, 1026, 57);
    ImgView321 = Place(new ImageView(this), "ImgView321", 8, 159, 1026, 610);
    // A child of the view, not of the window: 3, 0 counts from the view's corner.
    ImgDisplay = Place(new ImageDisplay(ImgView321), "ImgDisplay", 3, 0, 998, 574);
    ChkDenoise = Place(new QCheckBox(QStringLiteral("Denoise JPGs"), this), "ChkDenoise", 55, 16, 97, 17);
    EditDelay = Place(new QLineEdit(QStringLiteral("1"), this), "EditDelay", 654, 62, 37, 23);
    TrackGamma = MakeHiddenTrackBar(this, "TrackGamma", 400, 747);
    TrackContrast = MakeHiddenTrackBar(this, "TrackContrast", 572, 747);
    TrackSharpRadius = MakeHiddenTrackBar(this, "TrackSharpRadius", 40, 747);
    TrackSharpStrength = MakeHiddenTrackBar(this, "TrackSharpStrength", 224, 747);
    // "&&" shows one plain ampersand, with no mnemonic.
    BtnPlay = MakeButton(this, "BtnPlay", QStringLiteral("Load JPGs && Play"), 224, 8, 97, 25);
    BtnPause = MakeButton(this, "BtnPause", QStringLiteral("Pause"), 448, 8, 75, 25);
    BtnStopPlayback = MakeButton(this, "BtnStopPlayback", QStringLiteral("Stop"), 529, 8, 64, 25);
    BtnBack = MakeButton(this, "BtnBack", QStringLiteral("Back 1 Frame"), 606, 8, 93, 25);
    BtnForward = MakeButton(this, "BtnForward", QStringLiteral("Forward 1 Frame"), 813, 8, 101, 25);
    BtnConfirmNextGroup =
        MakeButton(this, "BtnConfirmNextGroup", QStringLiteral("Jump to Next Group"), 269, 62, 124, 23);
    Panel1 = Place(new PanelLabel(QStringLiteral("Slow Down Animation (10, 100, 1000 ... ms)"), this), "Panel1", 408,
                   62, 240, 23);
    BtnPNGPlay = MakeButton(this, "BtnPNGPlay", QStringLiteral("Load PNGs && Play"), 327, 8, 106, 25);
    // This small rectangle lasts only until the first show, when FormShow stretches the layer over
    // the client area and lowers it beneath the controls created before it.
    FOND321 = Place(new GradientLayer(this), "FOND321", 741, 142, 60, 18);
    PanelImageCounter =
        Place(new PanelLabel(QStringLiteral("Image Counter"), this), "PanelImageCounter", 8, 62, 89, 23);
    PanelGroupInfo = Place(new PanelLabel(QStringLiteral("Group Info"), this), "PanelGroupInfo", 103, 62, 154, 23);
    BtnSave = MakeButton(this, "BtnSave", QStringLiteral("Save as GIF | ESC to Abort"), 734, 62, 153, 23);
    PanelSaveCount = Place(new PanelLabel(QStringLiteral("0000"), this), "PanelSaveCount", 893, 62, 36, 23);
    EditValReducGif = Place(new QLineEdit(QStringLiteral("4"), this), "EditValReducGif", 1015, 62, 19, 23);
    PanelReduction = Place(new PanelLabel(QStringLiteral("GIF Scale: 1 /"), this), "PanelReduction", 935, 62, 74, 23);
    BtnBack10 = MakeButton(this, "BtnBack10", QStringLiteral("Back 10 Frames"), 705, 8, 102, 25);
    BtnForward10 = MakeButton(this, "BtnForward10", QStringLiteral("Forward 10 Frames"), 920, 8, 114, 25);

    // Started already here, but a timeout is delivered only once events are dispatched, by which
    // time WireEvents has connected it. As a child of the window it is deleted with it.
    TimerPlayback = new QTimer(this);
    TimerPlayback->setObjectName(QStringLiteral("TimerPlayback"));
    TimerPlayback->setInterval(1000);
    TimerPlayback->start();

    // The track bars take focus in the toolkit too; keep the whole table in
    // one explicit chain so the order does not depend on focus policies.
    const QList<QWidget*> tabOrder = {BtnStart,
                                      BtnStop,
                                      ProgressBar,
                                      Memo1,
                                      ImgView321,
                                      ChkDenoise,
                                      EditDelay,
                                      TrackGamma,
                                      TrackContrast,
                                      TrackSharpRadius,
                                      TrackSharpStrength,
                                      BtnPlay,
                                      BtnPause,
                                      BtnStopPlayback,
                                      BtnBack,
                                      BtnForward,
                                      BtnConfirmNextGroup,
                                      Panel1,
                                      BtnPNGPlay,
                                      FOND321,
                                      PanelImageCounter,
                                      PanelGroupInfo,
                                      BtnSave,
                                      PanelSaveCount,
                                      EditValReducGif,
                                      PanelReduction,
                                      BtnBack10,
                                      BtnForward10};
    // Each call puts the second widget right after the first, so the pairs must be applied from
    // front to back. Starting at 1 gives every control its predecessor.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TSERFirstFramePlayer::WireEvents() {
    using Handler = void (TSERFirstFramePlayer::*)();
    // The handler is captured by value, as the lambda outlives this call. Passing `this` as
    // context ends the connection when the window is destroyed.
    const auto onClick = [this](QPushButton* button, Handler handler) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    onClick(BtnStart, &TSERFirstFramePlayer::StartProcessing);
    onClick(BtnStop, &TSERFirstFramePlayer::StopProcessing);
    onClick(BtnPlay, &TSERFirstFramePlayer::BtnPlayClick);
    onClick(BtnPause, &TSERFirstFramePlayer::BtnPauseClick);
    onClick(BtnStopPlayback, &TSERFirstFramePlayer::BtnStopPlaybackClick);
    onClick(BtnBack, &TSERFirstFramePlayer::BtnBackClick);
    onClick(BtnForward, &TSERFirstFramePlayer::BtnForwardClick);
    onClick(BtnConfirmNextGroup, &TSERFirstFramePlayer::BtnConfirmNextGroupClick);
    onClick(BtnPNGPlay, &TSERFirstFramePlayer::BtnPNGPlayClick);
    onClick(BtnSave, &TSERFirstFramePlayer::BtnSaveClick);
    onClick(BtnBack10, &TSERFirstFramePlayer::BtnBack10Click);
    onClick(BtnForward10, &TSERFirstFramePlayer::BtnForward10Click);
    // textChanged also fires when code sets the text, so a reset made by EditDelayChange comes
    // back through here nested. The initial "1" does not, having been set before the connection.
    connect(EditDelay, &QLineEdit::textChanged, this, [this] { RunHandler([this] { EditDelayChange(); }); });
    connect(EditValReducGif, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { EditValReducGifChange(); }); });
    connect(TimerPlayback, &QTimer::timeout, this, [this] { RunHandler([this] { TimerPlaybackTimer(); }); });
}

// Handlers can nest through the event pump. Each has its own RunHandler, so an exception in an
// inner one is reported there and does not unwind the loop that was pumping.
void TSERFirstFramePlayer::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ShowApplicationError(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        ShowApplicationError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowApplicationError(QStringLiteral("Unknown error"));
    }
}

void TSERFirstFramePlayer::ShowApplicationError(const QString& message) {
    try {
        // The title and the text are built inside the try as well, so running out of memory while
        // preparing them cannot escape either.
        dialogs_->ShowError(this, ApplicationTitle(), ErrorBoxText(message));
    } catch (...) {
        // Nothing may leave an event handler; a box that cannot be shown is lost.
    }
}

QString TSERFirstFramePlayer::ApplicationTitle() {
    return ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
}

void TSERFirstFramePlayer::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Works on a copy, so the hook may replace or clear PumpHook while it is running.
    if (const auto hook = PumpHook) hook();
}

bool TSERFirstFramePlayer::SelectFolder(const QString& prompt) {
    if (!DirectoryExists(LocalPath(Dir))) Dir.clear();
    // The dialog works on a copy, and Dir takes it over only on acceptance. A cancelled dialog
    // therefore leaves Dir as it was, unless the check above has just emptied it.
    QString folder = Dir;
    if (!dialogs_->SelectDirectory(this, prompt, folder)) return false;
    Dir = folder;
    return true;
}

// ---- Activity log --------------------------------------------------------------

void TSERFirstFramePlayer::AppendLog(const QString& line) {
    Memo1->AppendLine(line);
}

void TSERFirstFramePlayer::ClearLog() {
    Memo1->ClearLog();
}

void TSERFirstFramePlayer::SaveMemoToFile(const QString& dir) {
    SaveMemoToFile(LocalPath(dir));
}

void TSERFirstFramePlayer::SaveMemoToFile(const std::string& localDir) {
    QString text;
    // Every line gets a line end, the last one included: "a" and "b" give "a\r\nb\r\n". An empty
    // list gives an empty text.
    for (const QString& line : Memo1->DisplayLines()) text += line + QLatin1String("\r\n");
    const std::string bytes = EncodeLogText(text.toStdU16String(), LogCodePage);
    WriteFileAtomically(JoinPath(localDir, kMemoFileName), bytes, *Files);
}

void TSERFirstFramePlayer::SaveLogText(const QString& path) {
    SaveLogText(LocalPath(path));
}

// Unlike SaveMemoToFile, this adds no line ends: the text is encoded just as Text() returns it.
void TSERFirstFramePlayer::SaveLogText(const std::string& localPath) {
    WriteFileAtomically(localPath, EncodeLogText(Memo1->Text().toStdU16String(), LogCodePage), *Files);
}

// ---- Window events -------------------------------------------------------------

bool TSERFirstFramePlayer::eventFilter(QObject* watched, QEvent* event) {
    // Qt hands a key press to the native window object before any widget. That object is not a
    // widget, so it is passed over here, which also makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only presses aimed at this window count (not those of a modal dialog),
    // and each once: a key the focused control ignores travels on to its
    // parents, which must not see it again.
    if (widget->window() != this) return false;
    QWidget* focus = QApplication::focusWidget();
    // With the focus in EditDelay, a press counts when it arrives there. If the box ignores it, it
    // arrives again at the window, which is then not the first receiver, so Esc is logged once.
    // With no focused control in this window, the window itself is the first receiver.
    const QWidget* firstReceiver = (focus && focus->window() == this) ? focus : this;
    if (widget != firstReceiver) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    RunHandler([this, key] { FormKeyDown(key); });
    return false;  // the focused control still receives the key
}

void TSERFirstFramePlayer::FormKeyDown(int key) {
    if (key != Qt::Key_Escape) return;
    // Raised before the log line is added, so the request stands even if logging throws. A long
    // loop sees it because its pumping lets this handler run nested.
    IsAbortRequested = true;
    AppendLog(QStringLiteral("⏹ Esc pressed! Aborting GIF creation..."));
}

void TSERFirstFramePlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and need no new setup. A show() after a hide() does run FormShow again.
    if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TSERFirstFramePlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RunHandler([this] { FormResize(); });
}

void TSERFirstFramePlayer::FormShow() {
    // Set before the pump below, so that a resize handled during it already stretches the layer.
    layerAligned_ = true;
    FOND321->setGeometry(rect());
    FOND321->show();
    ProcessMessages();
    // Painted after the pump, when any resize waiting there has been handled, so the gradient is
    // made for the size the layer has now.
    UpdateGradient();
    FOND321->update();
    FOND321->lower();
    RestoreLabelsOnTop();
}

void TSERFirstFramePlayer::FormResize() {
    // Qt delivers the held-back first resize before the show event, so the first run finds the
    // flag false and leaves the layer at its designed rectangle.
    if (layerAligned_) FOND321->setGeometry(rect());
    UpdateGradient();
}

// Takes the size from the layer itself, so its geometry must be set beforehand. update() only
// queues the repaint.
void TSERFirstFramePlayer::UpdateGradient() {
    PaintGradient(FOND321->Bitmap(), FOND321->width(), FOND321->height());
    FOND321->update();
}

void TSERFirstFramePlayer::RestoreLabelsOnTop() {
    // Plain captions stay above the background; the window has none today,
    // its panels are not labels.
    for (QObject* child : children()) {
        auto* label = qobject_cast<QLabel*>(child);
        // PanelLabel has no Q_OBJECT, so qobject_cast accepts it as an ordinary QLabel and
        // dynamic_cast is needed to tell it apart. Children that are no labels, such as the timer,
        // come out null and are passed over.
        if (!label || dynamic_cast<PanelLabel*>(label)) continue;
        label->raise();
        label->show();
    }
}

}  // namespace quorvale
