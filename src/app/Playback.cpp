// The player's buttons, timer and delay box, adapted to the player engine
// (src/player/Player), which holds the index, the position and every rule.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/ImageView.h"
#include "app/SERFirstFramePlayer.h"
#include "player/PlaybackRules.h"

namespace quorvale {

// The player's view of the window: its log and log file, the progress bar,
// the panels, the image view, the timer, the delay box, the Pause caption
// and the working folder, reached anew at every call.
class TSERFirstFramePlayer::PlayerView final : public PlayerHooks {
public:
    // The view holds nothing but a reference, so each handler below builds its own on the stack
    // for one player call. It must not outlive the window.
    explicit PlayerView(TSERFirstFramePlayer& window) : window_(window) {}

    void Log(const std::string& line) override { window_.AppendLog(line); }
    void ClearLog() override { window_.ClearLog(); }
    void SaveLog(const std::string& path) override { window_.SaveLogText(path); }

    // The explicit setValue(0) matters because setRange keeps an old value that still lies in the
    // new range: a bar left at 5 would otherwise start a run of 10 half full.
    void ProgressRange(int maximum) override {
        window_.ProgressBar->setRange(0, maximum);
        window_.ProgressBar->setValue(0);
    }
    void ProgressPosition(int position) override { window_.ProgressBar->setValue(position); }
    // Reads the maximum back from the bar, so the caller need not remember the range it set.
    void ProgressFull() override { window_.ProgressBar->setValue(window_.ProgressBar->maximum()); }
    void LoadCounter(const std::string& text) override {
        window_.PanelImageCounter->setText(QString::fromStdString(text));
    }
    // Other handlers may run before this returns, each with its own PlayerView on the same window.
    void Pump() override { window_.ProcessMessages(); }

    bool TimerRunning() override { return window_.TimerPlayback->isActive(); }
    void StopTimer() override { window_.TimerPlayback->stop(); }
    // Without a value the timer keeps its present interval. start() on a running timer begins the
    // wait afresh, so the next tick is a full interval away.
    void StartTimer(std::optional<int> intervalMs) override {
        if (intervalMs) window_.TimerPlayback->setInterval(*intervalMs);
        window_.TimerPlayback->start();
    }
    void PauseCaption(const std::string& text) override { window_.BtnPause->setText(QString::fromStdString(text)); }
    std::string DelayText() override { return window_.EditDelay->text().toStdString(); }

    // SetBitmap must come before TakeSpareBitmap: it is the change of image that frees the
    // previous storage, which goes back to the player for reuse. Only the Bitmap member is moved
    // from, so the two texts of the frame are still whole when the panels are set.
    TBitmap32 Show(FrameOnShow frame) override {
        window_.ImgView321->SetBitmap(std::move(frame.Bitmap));
        window_.ImgDisplay->Stretch = true;
        window_.ImgDisplay->Proportional = true;
        window_.PanelImageCounter->setText(QString::fromStdString(frame.ImageCounter));
        window_.PanelGroupInfo->setText(QString::fromStdString(frame.GroupInfo));
        return window_.ImgView321->TakeSpareBitmap();
    }

    std::string WorkingFolder() override { return LocalPath(window_.Dir); }
    // On true, the next WorkingFolder() call already gives the chosen folder, since both work on
    // the window's Dir.
    bool ChooseFolder(const std::string& prompt) override {
        return window_.SelectFolder(QString::fromStdString(prompt));
    }

private:
    TSERFirstFramePlayer& window_;
};

// The folder is converted to file-name bytes, the extension to UTF-8.
void TSERFirstFramePlayer::LoadImageGroups(const QString& dir, const QString& extension) {
    PlayerView view(*this);
    player_.Load(LocalPath(dir), extension.toStdString(), view);
}

void TSERFirstFramePlayer::DisplayImage() {
    PlayerView view(*this);
    player_.Display(view);
}

void TSERFirstFramePlayer::BtnPlayClick() {
    PlayerView view(*this);
    player_.Play(kPlayJpegs, view);
}

void TSERFirstFramePlayer::BtnPNGPlayClick() {
    PlayerView view(*this);
    player_.Play(kPlayPngs, view);
}

void TSERFirstFramePlayer::BtnPauseClick() {
    PlayerView view(*this);
    player_.Pause(view);
}

void TSERFirstFramePlayer::BtnStopPlaybackClick() {
    PlayerView view(*this);
    player_.Stop(view);
}

void TSERFirstFramePlayer::BtnBackClick() {
    PlayerView view(*this);
    player_.Step(StepButton::Back1, view);
}

void TSERFirstFramePlayer::BtnForwardClick() {
    PlayerView view(*this);
    player_.Step(StepButton::Forward1, view);
}

void TSERFirstFramePlayer::BtnBack10Click() {
    PlayerView view(*this);
    player_.Step(StepButton::Back10, view);
}

void TSERFirstFramePlayer::BtnForward10Click() {
    PlayerView view(*this);
    player_.Step(StepButton::Forward10, view);
}

void TSERFirstFramePlayer::BtnConfirmNextGroupClick() {
    PlayerView view(*this);
    player_.NextGroup(view);
}

// The timer runs from the window's construction, so ticks can arrive before a sequence has been
// loaded.
void TSERFirstFramePlayer::TimerPlaybackTimer() {
    PlayerView view(*this);
    player_.Tick(view);
}

// Runs at each keystroke, so a half-typed delay is judged as it stands.
void TSERFirstFramePlayer::EditDelayChange() {
    // Setting the text is itself a change; it then reads "1" and stops here.
    if (DelayTextNeedsReset(EditDelay->text().toStdString())) EditDelay->setText(QStringLiteral("1"));
}

}  // namespace quorvale
