// Handlers of the SER preview conversion. The work itself is in src/ser; these
// wire it to the window's controls, log and dialogs.
#include <QCheckBox>
#include <QProgressBar>

#include "app/SERFirstFramePlayer.h"
#include "platform/FileSystem.h"
#include "platform/JpegEncoder.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"
#include "ser/SerReader.h"
#include "ser/SmoothingFilter.h"

namespace quorvale {

void TSERFirstFramePlayer::StartProcessing() {
    if (!SelectFolder(QStringLiteral("Select Directory"))) return;
    ProcessSERFiles(Dir);
}

void TSERFirstFramePlayer::StopProcessing() {
    ProcessingActive = false;
    Dialogs().ShowMessage(this, ApplicationTitle(), QStringLiteral("Processing stopped!"));
}

void TSERFirstFramePlayer::ProcessSERFiles(const QString& dir) {
    // `dir` may be `Dir` itself, which a command run between files can replace;
    // the run stays on the folder it was given.
    const QString runDir = dir;
    const std::string folder = runDir.toStdString();

    ProcessingActive = true;
    const int fileCount = CountSerEntries(folder);
    if (ChkDenoise->isChecked()) AppendLog(QStringLiteral("✨ Applying image processing..."));
    const int padWidth = PadWidth(fileCount);
    ProgressBar->setRange(0, fileCount);
    ProgressBar->setValue(0);

    int counter = 1;
    SerEntryCursor cursor(folder);
    // One bitmap for the whole run: the reader refills it in place for each
    // file of the same size, since fresh memory for a large frame costs more
    // than encoding it. It belongs to this run alone, so a nested run cannot
    // touch it.
    TBitmap32 bitmap;
    while (const auto entry = cursor.Next()) {
        LoadSERFirstFrame(QString::fromStdString(JoinPath(folder, entry->Name)), bitmap);
        if (!bitmap.Empty()) {
            // The box is read again for every file: ticking it mid-run smooths
            // the files that follow.
            if (ChkDenoise->isChecked()) ApplyImageProcessing(bitmap);
            const std::string name =
                PreviewFileName(FileTimestamp(entry->ModifiedTime), FormatCounter(counter, padWidth));
            SaveBitmapAsJPG(bitmap, QString::fromStdString(JoinPath(folder, name)));
        }
        ++counter;
        // Rejected files count too; past the maximum the bar simply stays full.
        ProgressBar->setValue(counter - 1);
        ProcessMessages();
        if (!ProcessingActive) break;  // Stop, or a nested run that was stopped
    }

    Dialogs().ShowMessage(this, ApplicationTitle(), QStringLiteral("Processing Complete!"));
    SaveMemoToFile(runDir);
    AppendLog(QStringLiteral("Memo saved as Memo.txt in: ") + runDir);
    ProgressBar->setValue(0);
}

void TSERFirstFramePlayer::LoadSERFirstFrame(const QString& filePath, TBitmap32& bitmap) {
    LoadSerFirstFrame(filePath.toStdString(), bitmap, SerGeometry,
                      [this](const std::string& line) { AppendLog(line); });
}

void TSERFirstFramePlayer::ApplyImageProcessing(TBitmap32& bitmap) {
    SmoothBitmap(bitmap);
}

void TSERFirstFramePlayer::SaveBitmapAsJPG(const TBitmap32& bitmap, const QString& filePath) {
    WriteJpegFile(bitmap, filePath.toStdString(), *Files);
}

}  // namespace quorvale
