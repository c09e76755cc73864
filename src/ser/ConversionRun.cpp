#include "ser/ConversionRun.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/BitmapPool.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"
#include "platform/WorkAhead.h"
#include "ser/ConversionTexts.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"
#include "ser/SerPreview.h"

namespace quorvale {
namespace {

struct PreviewKey {
    std::string Path;
    bool Denoise = false;
    // The number the preview is expected to take, as its name shows it. Not
    // part of what the preview depends on: a preview written under another
    // name is written again under its own.
    std::string Counter;
    PreviewPixels Pixels = PreviewPixels::Gray;
    bool operator==(const PreviewKey& other) const {
        return Path == other.Path && Denoise == other.Denoise && Pixels == other.Pixels;
    }
};

// A preview made ahead and already written to a temporary file and flushed
// to disk under the name it is expected to take, so that its turn has only
// the rename left: the flush, the slow part of a durable write, is done on
// a worker while other previews are made.
struct PreviewWork {
    SerPreview Made;
    std::string Target;                // the name it was written for
    std::unique_ptr<AtomicFile> File;  // nothing when it could not be written
};

// Whatever goes wrong here is left to the write in the preview's turn,
// which then raises it where a file-by-file run would.
void WriteAhead(PreviewWork& work, const std::string& path, const std::string& output, const std::string& counter,
                FileOps& files) {
    const auto identity = IdentityOf(path);
    if (!identity) return;
    const long long ns = identity->ModifiedNs;
    const auto seconds = std::time_t(ns / 1'000'000'000 - (ns % 1'000'000'000 < 0 ? 1 : 0));
    work.Target = JoinPath(output, PreviewFileName(FileTimestamp(seconds), counter));
    try {
        auto file = std::make_unique<AtomicFile>(work.Target, files);
        file->Write(work.Made.Jpeg);
        file->Sync();
        work.File = std::move(file);
    } catch (...) {
    }
}

PreviewWork MakePreview(const PreviewKey& key, const std::string& output, FileOps& files, BitmapPool& bitmaps) {
    PreviewWork work;
    // An open error leaves here, to be raised in its place.
    if (key.Pixels == PreviewPixels::Gray) {
        work.Made = MakeGrayPreview(key.Path, key.Denoise);
    } else {
        PooledBitmap bitmap(bitmaps);
        const bool stretch = key.Pixels == PreviewPixels::ColourStretched;
        work.Made = MakeColourPreview(key.Path, key.Denoise, stretch, *bitmap);
    }
    if (!work.Made.Jpeg.empty()) WriteAhead(work, key.Path, output, key.Counter, files);
    return work;
}

// Gives the preview its name: the file written ahead when it was written
// for that name, else a new one. A write that fails is tried once more
// after `release` has freed what the work ahead holds.
void WritePreview(PreviewWork& work, const std::string& target, FileOps& files, const std::function<void()>& release) {
    try {
        if (work.File && work.Target == target)
            work.File->Commit();
        else
            WriteFileAtomically(target, work.Made.Jpeg, files);
    } catch (const FileWriteError&) {
        work.File.reset();
        release();
        WriteFileAtomically(target, work.Made.Jpeg, files);
    }
}

// What making a preview ahead holds at most: the JPEG (about a bit a pixel
// for a gray frame, three times that in colour, with room to grow, then
// copied), and for a colour preview the frame's bitmap; gray rows stream
// through a few rows of memory. A header the reader refuses costs nothing.
std::uint64_t PreviewMemory(const PreviewKey& key) {
    ReadOnlyFile file(key.Path);
    const SerFrame header = ReadSerFrameHeader(file);
    if (!header.Valid) return 0;
    const std::uint64_t pixels = std::uint64_t(header.Geometry.Width) * std::uint64_t(header.Geometry.Height);
    if (pixels > kMaxImagePixels) return 0;
    if (key.Pixels == PreviewPixels::Gray) return pixels / 2;
    return pixels * sizeof(TColor32) + pixels * 3 / 2;
}

// A file's turn after its first line, the same in a run and alone: its
// lines, its preview (`take` makes it, or hands over the one made ahead)
// and the preview's name. Returns the preview's path, or nothing when the
// file got none.
std::optional<std::string> ConvertInTurn(const std::string& path, std::time_t modified, const PreviewKey& key,
                                         const std::string& output, SerGeometryMemory& geometry, ConversionHooks& hooks,
                                         FileOps& files, const std::function<PreviewWork(const PreviewKey&)>& take,
                                         const std::function<void()>& release) {
    const LogFn log = [&hooks](const std::string& line) { hooks.Log(line); };
    std::optional<PreviewWork> work;  // a preview to write
    try {
        PreviewWork done = take(key);  // a file that cannot be opened leaves here
        ReportSerFrame(done.Made.Frame, geometry, log);
        const SerFrame& frame = done.Made.Frame;
        const bool refused = frame.Problem && hooks.RefuseCapture(path, *frame.Problem, frame.Valid);
        if (frame.FrameError && !refused) std::rethrow_exception(frame.FrameError);
        if (frame.Valid && !refused) {
            if (done.Made.EncodeError) std::rethrow_exception(done.Made.EncodeError);
            work = std::move(done);
        }
    } catch (...) {
        if (!hooks.SkipFailedFile(path, std::current_exception())) throw;
    }
    if (!work) return std::nullopt;
    std::string target = JoinPath(output, PreviewFileName(FileTimestamp(modified), key.Counter));
    WritePreview(*work, target, files, release);
    return target;
}

}  // namespace

void RunConversion(const ConversionFolders& folders, SerGeometryMemory& geometry, ConversionHooks& hooks,
                   FileOps& files, Workers& workers) {
    const std::string& dir = folders.Captures;

    hooks.RunStarted();
    // The counting pass and the walk share one listing while the folder's
    // SER entries stay as they are; files added or removed by a command run
    // between files are found or missed as in a live listing.
    SerEntryCursor cursor(dir);
    const int fileCount = cursor.Count();
    if (hooks.Denoise()) hooks.Log(std::string(kDenoiseLine));
    const int padWidth = PadWidth(fileCount);
    const PreviewPixels pixels = hooks.Pixels();
    hooks.ProgressRange(fileCount);
    // Bitmaps kept for colour previews from one file to the next, one per
    // file in the works (gray previews stream their rows and need none),
    // together within the budget of work done ahead. Outlives the work
    // ahead, which uses it.
    const std::size_t inTheWorks = std::size_t(workers.Threads()) + 1;
    BitmapPool bitmaps(inTheWorks, workers.AheadBudget().Limit() / inTheWorks);

    {
        // The next files' previews are made ahead on the workers with the
        // denoise option as it stands when they are started; a preview is
        // used only if the option and the file are still the same when its
        // turn comes. Until then it is at most a temporary file, which takes
        // its name only in its turn, so a Stop leaves no preview of a later
        // file, and the log keeps the order of a file-by-file run. The work
        // still running is waited for, and its temporary files removed, when
        // this block ends. Item k of the walk is the run's file number k + 1.
        WorkAhead<PreviewKey, PreviewWork> ahead(
            workers, {.Make = [&folders, &files, &bitmaps](
                                  const PreviewKey& key) { return MakePreview(key, folders.Output, files, bitmaps); },
                      .Estimate = PreviewMemory,
                      .File = [](const PreviewKey& key) { return key.Path; }});

        int counter = 1;
        while (const auto entry = cursor.Next()) {
            // The files that most likely come next, one per thread.
            const std::size_t item = std::size_t(counter) - 1;
            const std::vector<std::string> upcoming = cursor.Upcoming(std::size_t(workers.Threads()));
            ahead.TopUp(item + 1, item + 1 + upcoming.size(), [&](std::size_t next) {
                return std::optional(PreviewKey{JoinPath(dir, upcoming[next - item - 1]), hooks.Denoise(),
                                                FormatCounter(int(next) + 1, padWidth), pixels});
            });

            hooks.FileStarted(entry->Name);
            const std::string path = JoinPath(dir, entry->Name);
            hooks.Log(ProcessingLine(path));
            // The option is read for every file: ticking it mid-run smooths the
            // files that follow.
            const PreviewKey key{path, hooks.Denoise(), FormatCounter(counter, padWidth), pixels};
            ConvertInTurn(
                key.Path, entry->ModifiedTime, key, folders.Output, geometry, hooks, files,
                [&ahead, item](const PreviewKey& k) { return ahead.Take(item, k); }, [&ahead] { ahead.Drain(); });
            ++counter;
            // Rejected files count too; past the maximum the bar simply stays full.
            hooks.ProgressPosition(counter - 1);
            if (!hooks.Pump()) break;  // Stop, or a nested run that was stopped
        }
    }

    hooks.ShowCompletion(std::string(kCompletionText));
    hooks.SaveMemo(folders.Output);
    hooks.Log(MemoSavedLine(folders.Output));
    hooks.ProgressPosition(0);
}

std::optional<std::string> ConvertSerFile(const std::string& path, std::time_t modified, const std::string& counter,
                                          const std::string& output, SerGeometryMemory& geometry,
                                          ConversionHooks& hooks, FileOps& files) {
    hooks.FileStarted(ExtractFileName(path));
    hooks.Log(ProcessingLine(path));
    const PreviewKey key{path, hooks.Denoise(), counter, hooks.Pixels()};
    BitmapPool bitmaps(1, kMaxImagePixels * sizeof(TColor32));
    return ConvertInTurn(
        path, modified, key, output, geometry, hooks, files,
        [&](const PreviewKey& k) { return MakePreview(k, output, files, bitmaps); }, [] {});
}

}  // namespace quorvale
