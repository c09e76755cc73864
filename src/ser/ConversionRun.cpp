#include "ser/ConversionRun.h"

#include "platform/FileSystem.h"
#include "platform/JpegEncoder.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"
#include "ser/SmoothingFilter.h"

namespace quorvale {

void RunConversion(const std::string& dir, SerGeometryMemory& geometry, ConversionHooks& hooks, FileOps& files) {
    const LogFn log = [&hooks](const std::string& line) { hooks.Log(line); };

    hooks.SetActive(true);
    const int fileCount = CountSerEntries(dir);
    if (hooks.Denoise()) hooks.Log("✨ Applying image processing...");
    const int padWidth = PadWidth(fileCount);
    hooks.ProgressRange(fileCount);

    int counter = 1;
    // The walk looks at the folder anew for every file, so files added or
    // removed by a command run between files are found or missed as in a
    // live listing.
    SerEntryCursor cursor(dir);
    // One bitmap for the whole run: the reader refills it in place for each
    // file of the same size, since fresh memory for a large frame costs more
    // than encoding it. It belongs to this run alone, so a nested run cannot
    // touch it.
    TBitmap32 bitmap;
    while (const auto entry = cursor.Next()) {
        hooks.FileStarted(entry->Name);
        LoadSerFirstFrame(JoinPath(dir, entry->Name), bitmap, geometry, log);
        if (!bitmap.Empty()) {
            // Read again for every file: ticking the box mid-run smooths the
            // files that follow.
            if (hooks.Denoise()) SmoothBitmap(bitmap);
            const std::string name =
                PreviewFileName(FileTimestamp(entry->ModifiedTime), FormatCounter(counter, padWidth));
            WriteJpegFile(bitmap, JoinPath(dir, name), files);
        }
        ++counter;
        // Rejected files count too; past the maximum the bar simply stays full.
        hooks.ProgressPosition(counter - 1);
        if (!hooks.Pump()) break;  // Stop, or a nested run that was stopped
    }

    hooks.ShowCompletion("Processing Complete!");
    hooks.SaveMemo(dir);
    hooks.Log("Memo saved as Memo.txt in: " + dir);
    hooks.ProgressPosition(0);
}

}  // namespace quorvale
