#include "ser/ConversionRun.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FileWork.h"
#include "platform/JpegEncoder.h"
#include "platform/Prefetch.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"
#include "ser/SmoothingFilter.h"

namespace quorvale {
namespace {

// Bitmaps kept for reuse across files: fresh memory for a large frame costs
// a page fault per 4 KiB, which takes longer than encoding the JPEG. One per
// file in the works is all the run ever needs.
class BitmapPool {
public:
    TBitmap32 Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return TBitmap32();
        TBitmap32 bitmap = std::move(free_.back());
        free_.pop_back();
        return bitmap;
    }
    void Give(TBitmap32 bitmap) {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(bitmap));
    }

private:
    std::mutex mutex_;
    std::vector<TBitmap32> free_;
};

// A preview as far as it can be made without the log: read, smoothed when
// asked, encoded. Errors of the frame and of the encoder are kept for their
// place in the run, after the lines that come before them.
struct PreviewWork {
    SerFrame Frame;
    std::string Jpeg;
    std::exception_ptr EncodeError;
};

struct PreviewKey {
    std::string Path;
    bool Denoise = false;
    PreviewPixels Pixels = PreviewPixels::Gray;
    bool operator==(const PreviewKey&) const = default;
};

FileWork<PreviewWork> MakePreview(const PreviewKey& key, BitmapPool& bitmaps) {
    return MakeFileWork<PreviewWork>(key.Path, [&](const std::string& path) {
        PreviewWork work;
        TBitmap32 bitmap = bitmaps.Take();
        // An open error leaves here, to be raised in its place.
        work.Frame = ReadSerFirstFrame(path, bitmap, key.Pixels);
        if (work.Frame.Valid && !work.Frame.FrameError) {
            if (key.Denoise) SmoothBitmap(bitmap);
            try {
                work.Jpeg = EncodeJpeg(bitmap);
            } catch (const std::exception& error) {
                // Named after the capture: the preview has no name yet.
                work.EncodeError = std::make_exception_ptr(
                    std::runtime_error(path + ": the preview cannot be made (" + error.what() + ")"));
            } catch (...) {
                work.EncodeError = std::current_exception();
            }
        }
        bitmaps.Give(std::move(bitmap));
        return work;
    });
}

}  // namespace

void RunConversion(const ConversionFolders& folders, SerGeometryMemory& geometry, ConversionHooks& hooks,
                   FileOps& files, Workers& workers) {
    const std::string& dir = folders.Captures;
    const LogFn log = [&hooks](const std::string& line) { hooks.Log(line); };

    hooks.SetActive(true);
    const int fileCount = CountSerEntries(dir);
    if (hooks.Denoise()) hooks.Log("✨ Applying image processing...");
    const int padWidth = PadWidth(fileCount);
    const PreviewPixels pixels = hooks.Pixels();
    hooks.ProgressRange(fileCount);

    // Declared before the prefetch, whose work uses them until it is done.
    BitmapPool bitmaps;
    // The next files' previews are made ahead on the workers with the
    // denoise option as it stands when they are started; a preview is used
    // only if the option and the file are still the same when its turn
    // comes. Nothing is written before that, so a Stop leaves no preview of
    // a later file, and the log keeps the order of a file-by-file run.
    OrderedPrefetch<std::string, PreviewKey, FileWork<PreviewWork>> ahead(
        workers, [&bitmaps](const PreviewKey& key) { return MakePreview(key, bitmaps); });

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
            if (!ahead.Request(name, {JoinPath(dir, name), hooks.Denoise(), pixels})) break;
        }

        hooks.FileStarted(entry->Name);
        const std::string path = JoinPath(dir, entry->Name);
        hooks.Log("Processing SER file: " + path);
        // The option is read for every file: ticking it mid-run smooths the
        // files that follow.
        const PreviewKey key{path, hooks.Denoise(), pixels};
        FileWork<PreviewWork> made = ahead.Take(entry->Name, key);
        if (!made.Current(path)) made = MakePreview(key, bitmaps);
        const PreviewWork work = std::move(made).Take();  // a file that cannot be opened ends the run here

        ReportSerFrame(work.Frame, geometry, log);
        if (work.Frame.FrameError) std::rethrow_exception(work.Frame.FrameError);
        if (work.Frame.Valid) {
            if (work.EncodeError) std::rethrow_exception(work.EncodeError);
            const std::string name =
                PreviewFileName(FileTimestamp(entry->ModifiedTime), FormatCounter(counter, padWidth));
            WriteFileAtomically(JoinPath(folders.Output, name), work.Jpeg, files);
        }
        ++counter;
        // Rejected files count too; past the maximum the bar simply stays full.
        hooks.ProgressPosition(counter - 1);
        if (!hooks.Pump()) break;  // Stop, or a nested run that was stopped
    }

    hooks.ShowCompletion("Processing Complete!");
    hooks.SaveMemo(folders.Output);
    hooks.Log("Memo saved as Memo.txt in: " + folders.Output);
    hooks.ProgressPosition(0);
}

}  // namespace quorvale
