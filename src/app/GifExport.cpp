// Handlers of the animated GIF export: the size question, the export loop
// over the image index, and the divisor field.
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <stdexcept>
#include <string>

#include "app/SERFirstFramePlayer.h"
#include "gif/GifExport.h"
#include "platform/WholeNumber.h"

namespace quorvale {

// The export's view of the window: the player's index, Dir, the abort flag,
// the save counter and the log, read anew at every call.
class TSERFirstFramePlayer::GifView final : public GifExportHooks {
public:
    explicit GifView(TSERFirstFramePlayer& window) : window_(window) {}

    void Log(const std::string& line) override { window_.AppendLog(line); }
    std::size_t EntryCount() override { return window_.player_.Index().Entries.size(); }
    std::optional<ImageEntry> Entry(std::size_t index) override {
        const std::vector<ImageEntry>& entries = window_.player_.Index().Entries;
        if (index >= entries.size()) return std::nullopt;
        return entries[index];
    }
    std::string OutputFolder() override { return LocalPath(window_.Dir); }
    void ClearAbortRequest() override { window_.IsAbortRequested = false; }
    void ShowPosition(std::size_t position) override { window_.PanelSaveCount->setText(QString::number(position)); }
    bool Pump() override {
        window_.ProcessMessages();
        return !window_.IsAbortRequested;
    }

private:
    TSERFirstFramePlayer& window_;
};

void TSERFirstFramePlayer::BtnSaveClick() {
    switch (Dialogs().ConfirmYesNo(this, QStringLiteral("Confirm"),
                                   QStringLiteral("Save GIF in full resolution [Yes] or smaller [No]?"))) {
        case ConfirmResult::Yes:
            SaveAsGIF(true);
            break;
        case ConfirmResult::No:
            SaveAsGIF(false);
            break;
        case ConfirmResult::NoChoice:  // Escape or the close box: nothing at all
            break;
    }
}

void TSERFirstFramePlayer::SaveAsGIF(bool fullResolution) {
    // Fixed for the whole export: edits of the field meanwhile do not count.
    const GifExportSettings settings =
        fullResolution ? GifExportSettings{} : ReducedExport(EditValReducGif->text().toStdString());
    GifView view(*this);
    ExportGif(settings, view, *Files, workers_);
}

void TSERFirstFramePlayer::EditValReducGifChange() {
    // A text that is not an integer throws and stays as typed; setting the
    // text runs this handler again, which then leaves "1" or "10" alone.
    const int value = StrToInt(EditValReducGif->text().toStdString());
    if (value <= 0) {
        EditValReducGif->setText(QStringLiteral("1"));
    } else if (value > 10) {
        EditValReducGif->setText(QStringLiteral("10"));
    }
}

}  // namespace quorvale
