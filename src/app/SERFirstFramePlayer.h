#pragma once
// The one window of the program. It owns every control, the working folder,
// the stop and abort flags, the player and every command handler. Handlers
// stay thin: the work is done by the engines in src/ser, src/player and
// src/gif, which reach the window only through their hooks (nested classes
// here, one per job, defined beside the job's handlers).
//
// Reentrancy: the long loops (conversion run, index load, GIF export) pump
// events, so any handler may run nested inside another and change the state
// below. The engines never keep an iterator, reference or pointer into this
// state across a pump; they ask the hooks again and check bounds.

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"
#include "player/Player.h"
#include "ser/SerReader.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace quorvale {

class ActivityLog;
class GradientLayer;
class ImageDisplay;
class ImageView;

class TSERFirstFramePlayer : public QWidget {
    Q_OBJECT

public:
    // The jobs run on `workers`, which outlives the window.
    TSERFirstFramePlayer(std::unique_ptr<IDialogs> dialogs, Workers& workers, QWidget* parent = nullptr);
    ~TSERFirstFramePlayer() override;

    // ---- Working state, read-only from outside -------------------------------
    const QString& WorkingFolder() const { return Dir; }
    bool ProcessingIsActive() const { return ProcessingActive; }
    bool AbortRequested() const { return IsAbortRequested; }
    // The index, the position and the frames ahead.
    const Player& Playback() const { return player_; }

    // ---- Controls, in creation and tab order (owned by this window) ----------
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnStop = nullptr;
    QProgressBar* ProgressBar = nullptr;
    ActivityLog* Memo1 = nullptr;
    ImageView* ImgView321 = nullptr;
    ImageDisplay* ImgDisplay = nullptr;
    QCheckBox* ChkDenoise = nullptr;
    QLineEdit* EditDelay = nullptr;
    QSlider* TrackGamma = nullptr;
    QSlider* TrackContrast = nullptr;
    QSlider* TrackSharpRadius = nullptr;
    QSlider* TrackSharpStrength = nullptr;
    QPushButton* BtnPlay = nullptr;
    QPushButton* BtnPause = nullptr;
    QPushButton* BtnStopPlayback = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnForward = nullptr;
    QPushButton* BtnConfirmNextGroup = nullptr;
    QLabel* Panel1 = nullptr;
    QPushButton* BtnPNGPlay = nullptr;
    GradientLayer* FOND321 = nullptr;
    QLabel* PanelImageCounter = nullptr;
    QLabel* PanelGroupInfo = nullptr;
    QPushButton* BtnSave = nullptr;
    QLabel* PanelSaveCount = nullptr;
    QLineEdit* EditValReducGif = nullptr;
    QLabel* PanelReduction = nullptr;
    QPushButton* BtnBack10 = nullptr;
    QPushButton* BtnForward10 = nullptr;
    QTimer* TimerPlayback = nullptr;

    // ---- Services for the handlers --------------------------------------------
    void AppendLog(const QString& line);
    void AppendLog(const std::string& utf8Line) { AppendLog(QString::fromStdString(utf8Line)); }
    void AppendLog(const char* utf8Line) { AppendLog(QString::fromUtf8(utf8Line)); }
    void ClearLog();
    // Memo.txt: one line per display line of the box, as it wraps them.
    void SaveMemoToFile(const QString& dir);
    void SaveMemoToFile(const std::string& localDir);
    // The box's text as it stands, logical lines whole (PlaybackLog.txt).
    void SaveLogText(const QString& path);
    void SaveLogText(const std::string& localPath);
    // One message pump: dispatches every pending event and returns.
    void ProcessMessages();
    // The folder dialog; a `Dir` that names no existing folder is emptied first.
    bool SelectFolder(const QString& prompt);
    IDialogs& Dialogs() { return *dialogs_; }
    // Runs a handler; whatever it throws is shown in the application's error box.
    void RunHandler(const std::function<void()>& handler);
    void ShowApplicationError(const QString& message);
    // Title of the program's message boxes (see ApplicationTitleFromPath).
    static QString ApplicationTitle();

    // The code page the log files are written in (the locale's by default).
    CodePage LogCodePage = SystemAnsiCodePage();
    // Where every file the window writes goes through; tests make it fail.
    FileOps* Files = &SystemFileOps();
    // Runs at every message pump; tests use it to act "between items".
    std::function<void()> PumpHook;

    // ---- Window events and the background layer -------------------------------
    void FormKeyDown(int key);
    void UpdateGradient();
    void RestoreLabelsOnTop();

    // ---- SER preview conversion -----------------------------------------------
    void StartProcessing();
    void StopProcessing();
    void ProcessSERFiles(const QString& dir);

    // ---- Image sequence player (the rules are the player's) -------------------
    void LoadImageGroups(const QString& dir, const QString& extension);
    void DisplayImage();
    void BtnPlayClick();
    void BtnPNGPlayClick();
    void BtnPauseClick();
    void BtnStopPlaybackClick();
    void BtnBackClick();
    void BtnForwardClick();
    void BtnBack10Click();
    void BtnForward10Click();
    void BtnConfirmNextGroupClick();
    void TimerPlaybackTimer();
    void EditDelayChange();

    // ---- GIF export -----------------------------------------------------------
    void BtnSaveClick();
    void SaveAsGIF(bool fullResolution);
    void EditValReducGifChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window as each engine sees it (SerConversion.cpp, Playback.cpp,
    // GifExport.cpp).
    class ConversionView;
    class PlayerView;
    class GifView;

    void CreateControls();
    void WireEvents();
    void FormShow();
    void FormResize();

    // ---- Working fields, in declaration order --------------------------------
    QString Dir;
    bool ProcessingActive = false;
    bool IsAbortRequested = false;
    // The SER geometry last logged, kept for the window's (the program's) life.
    SerGeometryMemory SerGeometry;

    std::unique_ptr<IDialogs> dialogs_;
    Workers& workers_;
    Player player_;
    bool layerAligned_ = false;  // FOND321 fills the client area from the first show
};

// A path as the system spells it (its bytes), and such a path as text to show.
std::string LocalPath(const QString& path);
QString DisplayPath(const std::string& localPath);

// The title of the application's boxes: the executable's file name without
// its extension, every letter after the first in lower case.
QString ApplicationTitleFromPath(const QString& executablePath);
// The error box text: a full stop is added unless the message is empty or its
// last character's code is at or below that of the full stop.
QString ErrorBoxText(const QString& message);

}  // namespace quorvale
