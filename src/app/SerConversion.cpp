// Handlers of the SER preview conversion: the folder choice, Stop, and the
// window's side of the conversion run (src/ser/ConversionRun).
#include <QCheckBox>
#include <QProgressBar>

#include "app/SERFirstFramePlayer.h"
#include "ser/ConversionRun.h"

namespace quorvale {

// The run's view of the window: its log, box, progress bar, denoise option
// and stop flag, read anew at every call.
class TSERFirstFramePlayer::ConversionView final : public ConversionHooks {
public:
    explicit ConversionView(TSERFirstFramePlayer& window) : window_(window) {}

    void Log(const std::string& line) override { window_.AppendLog(line); }
    bool Denoise() override { return window_.ChkDenoise->isChecked(); }
    void ProgressRange(int maximum) override {
        window_.ProgressBar->setRange(0, maximum);
        window_.ProgressBar->setValue(0);
    }
    void ProgressPosition(int position) override { window_.ProgressBar->setValue(position); }
    void RunStarted() override { window_.ProcessingActive = true; }
    bool Pump() override {
        window_.ProcessMessages();
        return window_.ProcessingActive;
    }
    void ShowCompletion(const std::string& text) override {
        window_.Dialogs().ShowMessage(&window_, TSERFirstFramePlayer::ApplicationTitle(), QString::fromStdString(text));
    }
    void SaveMemo(const std::string& dir) override { window_.SaveMemoToFile(dir); }

private:
    TSERFirstFramePlayer& window_;
};

void TSERFirstFramePlayer::StartProcessing() {
    if (!SelectFolder(QStringLiteral("Select Directory"))) return;
    ProcessSERFiles(Dir);
}

void TSERFirstFramePlayer::StopProcessing() {
    ProcessingActive = false;
    Dialogs().ShowMessage(this, ApplicationTitle(), QStringLiteral("Processing stopped!"));
}

void TSERFirstFramePlayer::ProcessSERFiles(const QString& dir) {
    // Converted once: `dir` may be `Dir` itself, which a command run between
    // files can replace, and the run stays on the folder it was given.
    ConversionView view(*this);
    RunConversion(LocalPath(dir), SerGeometry, view, *Files, workers_);
}

}  // namespace quorvale
