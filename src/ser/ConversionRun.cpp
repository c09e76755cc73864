#include "ser/ConversionRun.h"

#include <exception>

#include "platform/FileSystem.h"
#include "platform/FileWork.h"
#include "platform/Prefetch.h"
#include "ser/GrayPreview.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"

namespace quorvale {
namespace {

struct PreviewKey {
    std::string Path;
    bool Denoise = false;
    bool operator==(const PreviewKey&) const = default;
};

FileWork<GrayPreview> MakePreview(const PreviewKey& key) {
    // An open error leaves here, to be raised in its place.
    return MakeFileWork<GrayPreview>(key.Path,
                                     [&](const std::string& path) { return MakeGrayPreview(path, key.Denoise); });
}

}  // namespace

void RunConversion(const std::string& dir, SerGeometryMemory& geometry, ConversionHooks& hooks, FileOps& files,
                   Workers& workers) {
    const LogFn log = [&hooks](const std::string& line) { hooks.Log(line); };

    hooks.SetActive(true);
    const int fileCount = CountSerEntries(dir);
    if (hooks.Denoise()) hooks.Log("✨ Applying image processing...");
    const int padWidth = PadWidth(fileCount);
    hooks.ProgressRange(fileCount);

    // The next files' previews are made ahead on the workers with the
    // denoise option as it stands when they are started; a preview is used
    // only if the option and the file are still the same when its turn
    // comes. Nothing is written before that, so a Stop leaves no preview of
    // a later file, and the log keeps the order of a file-by-file run.
    OrderedPrefetch<std::string, PreviewKey, FileWork<GrayPreview>> ahead(workers, MakePreview);

    int counter = 1;
    // The walk looks at the folder anew for every file, so files added or
    // removed by a command run between files are found or missed as in a
    // live listing.
    SerEntryCursor cursor(dir);
    while (const auto entry = cursor.Next()) {
        // Tops the files in the works up to one per thread; those already
        // started stay as they are.
        for (const std::string& name : cursor.Upcoming(std::size_t(workers.Threads()))) {
            if (const auto last = ahead.LastQueued(); last && name <= *last) continue;
            if (!ahead.Request(name, {JoinPath(dir, name), hooks.Denoise()})) break;
        }

        hooks.FileStarted(entry->Name);
        const std::string path = JoinPath(dir, entry->Name);
        hooks.Log("Processing SER file: " + path);
        // The option is read for every file: ticking it mid-run smooths the
        // files that follow.
        const PreviewKey key{path, hooks.Denoise()};
        FileWork<GrayPreview> made = ahead.Take(entry->Name, key);
        if (!made.Current(path)) made = MakePreview(key);
        const GrayPreview work = std::move(made).Take();  // a file that cannot be opened ends the run here

        ReportSerFrame(work.Frame, geometry, log);
        if (work.Frame.FrameError) std::rethrow_exception(work.Frame.FrameError);
        if (work.Frame.Valid) {
            if (work.EncodeError) std::rethrow_exception(work.EncodeError);
            const std::string name =
                PreviewFileName(FileTimestamp(entry->ModifiedTime), FormatCounter(counter, padWidth));
            WriteFileAtomically(JoinPath(dir, name), work.Jpeg, files);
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
