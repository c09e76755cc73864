// Handlers of the image sequence player: the index load, the frame display,
// the play commands and the navigation. The rules live in src/player; these
// handlers read and write the window's fields and controls around them.
//
// The load pumps messages once per file, so any handler here may run nested
// inside it. Nothing below keeps a reference into ImageGroups or
// GroupStartIndices across a pump, and every index is checked against the
// lists as they stand when it is used.
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/ImageView.h"
#include "app/SERFirstFramePlayer.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"
#include "player/ImageIndex.h"
#include "player/IndexLoad.h"

namespace quorvale {
namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The load's view of the window: the index fields, the progress bar, the
// counter and the log, reached anew at every call.
class WindowIndexHooks final : public IndexLoadHooks {
public:
    explicit WindowIndexHooks(TSERFirstFramePlayer& window) : window_(window) {}

    void Log(const std::string& line) override { window_.AppendLog(line); }
    std::vector<std::string>& ImageGroups() override { return window_.ImageGroups; }
    std::optional<std::vector<int>>& GroupStartIndices() override { return window_.GroupStartIndices; }
    void SetPosition(int currentIndex, int currentGroupIndex, std::string_view currentGroupKey) override {
        window_.CurrentGroupIndex = currentGroupIndex;
        window_.CurrentIndex = currentIndex;
        window_.CurrentGroupKey = QString::fromUtf8(currentGroupKey.data(), qsizetype(currentGroupKey.size()));
    }
    void ProgressRange(int maximum) override {
        window_.ProgressBar->setRange(0, maximum);
        window_.ProgressBar->setValue(0);
    }
    void ProgressPosition(int position) override { window_.ProgressBar->setValue(position); }
    void ProgressFull() override { window_.ProgressBar->setValue(window_.ProgressBar->maximum()); }
    void Counter(int processed, int total) override {
        window_.PanelImageCounter->setText(Utf8(LoadCounterText(processed, total)));
    }
    bool Pump() override {
        window_.ProcessMessages();
        return true;  // a load cannot be cancelled
    }

private:
    TSERFirstFramePlayer& window_;
};

}  // namespace

void TSERFirstFramePlayer::Step(StepButton button) {
    const auto target = SteppedIndex(button, CurrentIndex, int(ImageGroups.size()));
    if (!target) return;
    // Frames decoded ahead were for the timer's way through the index.
    if (lastStep_ != button) FramesAhead().Clear();
    lastStep_ = button;
    CurrentIndex = *target;
    DisplayImage();
}

void TSERFirstFramePlayer::LoadImageGroups(const QString& dir, const QString& extension) {
    FramesAhead().Clear();
    // Converted once: a command nested in a pump may change Dir, which the
    // caller may have passed by reference.
    WindowIndexHooks hooks(*this);
    LoadIndex(LocalPath(dir), extension.toStdString(), hooks);
}

void TSERFirstFramePlayer::DisplayImage() {
    if (ImageGroups.empty()) {
        AppendLog(QStringLiteral("⛔ No image groups loaded."));
        return;
    }
    if (CurrentIndex < 0 || std::size_t(CurrentIndex) >= ImageGroups.size()) {
        AppendLog(QStringLiteral("⛔ Invalid index."));
        return;
    }
    const std::string entry = ImageGroups[std::size_t(CurrentIndex)];
    const auto parts = SplitImageEntry(entry);
    if (!parts) {
        AppendLog(QStringLiteral("⛔ Malformed entry: ") + Utf8(entry));
        return;
    }
    const std::string imagePath(parts->Path);
    if (!FileExists(imagePath)) {
        AppendLog(QStringLiteral("⛔ File not found: ") + Utf8(imagePath));
        return;
    }

    // The frame decoded ahead when it is still this entry's file, else
    // decoded now, into the storage of a frame shown before: no large
    // allocation per frame during playback.
    FramesAhead().Recycle(ImgView321->TakeSpareBitmap());
    const std::uint64_t serial = ++displaySerial_;
    TBitmap32 bitmap;
    try {
        bitmap = FramesAhead().Take(serial, CurrentIndex, entry, imagePath).Take();
    } catch (const std::exception& error) {
        AppendLog(QStringLiteral("⛔ Error loading file: ") + QString::fromUtf8(error.what()));
        return;
    }

    ImgView321->SetBitmap(std::move(bitmap));
    ImgDisplay->Stretch = true;
    ImgDisplay->Proportional = true;
    PanelImageCounter->setText(Utf8(DisplayCounterText(CurrentIndex, int(ImageGroups.size()))));
    PanelGroupInfo->setText(Utf8(GroupInfoText(CurrentGroupIndex, CurrentGroupKey.toStdString())));
    // The next frames decode while this one waits out its delay and paints.
    RequestFramesAhead(serial);

    // The frame delay holds the user-interface thread, as the pace of
    // playback; ticks that fall due meanwhile merge into one.
    std::this_thread::sleep_for(std::chrono::milliseconds(FrameDelayMilliseconds(EditDelay->text().toStdString())));
    AppendLog(QStringLiteral("🎞 Displayed image: ") + Utf8(entry));
}

void TSERFirstFramePlayer::RequestFramesAhead(std::uint64_t serial) {
    const int count = int(ImageGroups.size());
    int index = CurrentIndex;
    for (std::size_t k = 1; k <= FramesAhead().Depth(); ++k) {
        std::optional<int> next;
        if (TimerPlayback->isActive())
            next = NextCyclicIndex(index, count);
        else if (lastStep_)
            next = SteppedIndex(*lastStep_, index, count);
        if (!next || *next < 0 || *next >= count) return;
        // Frames already started for the next displays stay as they are.
        const auto last = FramesAhead().LastQueued();
        if ((!last || serial + k > *last) && !FramesAhead().Request(serial + k, *next, ImageGroups[std::size_t(*next)]))
            return;
        index = *next;
    }
}

void TSERFirstFramePlayer::PlayFolder(const QString& extension, const QString& prompt, const QString& abortLine,
                                      const QString& startLineEnd) {
    ClearLog();
    AppendLog(QStringLiteral("🔎 Checking presence of Memo.txt..."));
    // An empty Dir names no folder yet; its "/Memo.txt" would be looked for
    // at the root of the file system, so the dialog opens instead.
    const bool haveMemo = !Dir.isEmpty() && FileExists(JoinPath(LocalPath(Dir), "Memo.txt"));
    if (!haveMemo && !SelectFolder(prompt)) {
        AppendLog(abortLine);
        return;
    }

    const QString folder = Dir;
    const std::string logFile = JoinPath(LocalPath(folder), "PlaybackLog.txt");
    TimerPlayback->stop();
    LoadImageGroups(folder, extension);

    if (!ImageGroups.empty()) {
        AppendLog(QStringLiteral("▶ Playback started with %1").arg(ImageGroups.size()) + startLineEnd);
        TimerPlayback->setInterval(10);
        TimerPlayback->start();
        DisplayImage();
    } else {
        AppendLog(QStringLiteral("⛔ No group of valid images found."));
    }
    SaveLogText(logFile);
}

void TSERFirstFramePlayer::BtnPlayClick() {
    PlayFolder(QStringLiteral("JPG"), QStringLiteral("Select a folder containing JPG images "),
               QStringLiteral("⛔ Aborted : no folder selected."), QStringLiteral(" images."));
}

void TSERFirstFramePlayer::BtnPNGPlayClick() {
    PlayFolder(QStringLiteral("PNG"), QStringLiteral("Select a folder containing PNG images "),
               QStringLiteral("⛔ borted : no folder selectedé."), QStringLiteral(" PNG images."));
}

void TSERFirstFramePlayer::BtnPauseClick() {
    if (TimerPlayback->isActive()) {
        TimerPlayback->stop();
        BtnPause->setText(QStringLiteral("Resume"));
    } else {
        TimerPlayback->start();
        BtnPause->setText(QStringLiteral("Pause"));
    }
}

void TSERFirstFramePlayer::BtnStopPlaybackClick() {
    TimerPlayback->stop();
    FramesAhead().Clear();
    lastStep_.reset();
    CurrentIndex = 0;
    DisplayImage();
    BtnPause->setText(QStringLiteral("Resume"));
}

void TSERFirstFramePlayer::BtnBackClick() {
    Step(StepButton::Back1);
}
void TSERFirstFramePlayer::BtnForwardClick() {
    Step(StepButton::Forward1);
}
void TSERFirstFramePlayer::BtnBack10Click() {
    Step(StepButton::Back10);
}
void TSERFirstFramePlayer::BtnForward10Click() {
    Step(StepButton::Forward10);
}

void TSERFirstFramePlayer::BtnConfirmNextGroupClick() {
    if (!GroupStartIndices || GroupStartIndices->empty()) {
        AppendLog(QStringLiteral("⛔ No groups available."));
        return;
    }
    FramesAhead().Clear();
    CurrentGroupIndex = NextCyclicIndex(CurrentGroupIndex, int(GroupStartIndices->size()));
    CurrentIndex = (*GroupStartIndices)[std::size_t(CurrentGroupIndex)];
    // Starts always index the entries built with them; the check only keeps
    // an inconsistent pair (a load cut short by a nested one) from reading
    // past the list. The display then reports the bad index.
    CurrentGroupKey = (CurrentIndex >= 0 && std::size_t(CurrentIndex) < ImageGroups.size())
                          ? Utf8(std::string(SizeKeyOf(ImageGroups[std::size_t(CurrentIndex)])))
                          : QString();
    DisplayImage();
}

void TSERFirstFramePlayer::TimerPlaybackTimer() {
    if (ImageGroups.empty()) return;
    lastStep_.reset();
    CurrentIndex = NextCyclicIndex(CurrentIndex, int(ImageGroups.size()));
    DisplayImage();
}

void TSERFirstFramePlayer::EditDelayChange() {
    // Setting the text is itself a change; it then reads "1" and stops here.
    if (DelayTextNeedsReset(EditDelay->text().toStdString())) EditDelay->setText(QStringLiteral("1"));
}

}  // namespace quorvale
