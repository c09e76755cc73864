// Handlers of the animated GIF export: the size question, the export loop
// over the image index, and the divisor field.
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <stdexcept>
#include <string>

#include "app/SERFirstFramePlayer.h"
#include "gif/GifAnimation.h"
#include "gif/GifNaming.h"
#include "gif/PointSample.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"

namespace quorvale {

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
    if (ImageGroups.empty()) {
        AppendLog("⛔ No images to save.");
        return;
    }
    // An Escape pressed before this export began must not stop it.
    IsAbortRequested = false;

    // Owned here: discarded on every way out, errors included.
    GifAnimation animation;

    AppendLog("💾 Saving animation as GIF...");
    ProcessMessages();

    // Fixed for the whole export: edits of the field meanwhile do not count.
    const std::string reductionFactor = fullResolution ? std::string("1") : EditValReducGif->text().toStdString();

    // The count is taken once; each entry is read when its turn comes, since
    // a command run inside a pump may reload (and shorten) the index.
    const std::size_t count = ImageGroups.size();
    for (std::size_t i = 0; i < count; ++i) {
        PanelSaveCount->setText(QString::number(i));
        ProcessMessages();

        if (IsAbortRequested) {
            const std::size_t frames = animation.Frames().size();
            AppendLog("⛔ GIF creation aborted: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                      " discarded, no file written.");
            return;
        }

        if (i >= ImageGroups.size()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
        const std::string entry = ImageGroups[i];  // a copy: the list may change at the next pump
        const std::size_t equalPos = entry.find('=');
        if (equalPos == std::string::npos) continue;
        const std::string imagePath = entry.substr(equalPos + 1);
        if (!FileExists(imagePath)) continue;  // a folder of that name does not count

        // The decoded image and the reduced frame live only for this entry.
        const TBitmap32 decoded = LoadImageFromFile(imagePath);
        if (fullResolution) {
            animation.Add(decoded);
        } else {
            animation.Add(ReduceByDivisor(decoded, StrToInt(reductionFactor)));
        }
    }

    // Dir is read only now: a command run meanwhile may have changed it.
    const std::string uniqueFilename =
        GenerateUniqueFilename(JoinPath(Dir.toStdString(), "Animation"), reductionFactor);
    animation.SaveToFile(uniqueFilename, *Files);
    AppendLog("✅ GIF saved successfully: " + uniqueFilename +
              " Note: the '~' character means '%' which poses problems for playing!");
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
