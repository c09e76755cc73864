#include "gif/GifExport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "gif/ExportTexts.h"
#include "gif/GifNaming.h"
#include "gif/PointSample.h"
#include "platform/BitmapPool.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"
#include "platform/WorkAhead.h"

namespace quorvale {

namespace {

// One entry's frame, as the export makes it: decoded, reduced when asked,
// colour-reduced and compressed. It depends only on the file and the
// settings, so the next entries' frames are made ahead on the workers.
TGifFrame MakeFrame(const std::string& path, const GifExportSettings& settings, BitmapPool& bitmaps) {
    // Decoded into the storage of an earlier frame.
    PooledBitmap bitmap(bitmaps);
    LoadImageFromFile(path, *bitmap);
    if (!settings.FullResolution && !settings.Divisor) throw std::invalid_argument(settings.DivisorError);
    // Only the block is left: all the file needs.
    if (settings.FullResolution) return MakeCompressedGifFrame(*bitmap, settings.Quantizer);
    TBitmap32 reduced = ReduceByDivisor(*bitmap, *settings.Divisor);
    return MakeCompressedGifFrame(reduced, settings.Quantizer);
}

// What making a frame holds at most, from the file's header: the decoded
// image, beside it first the decoder's working memory, then the reduced
// image, then what quantizing and compressing take (GifFrameMemory).
std::uint64_t FrameMemory(const ImageEntry& entry, const GifExportSettings& settings) {
    const DecodeMemory decode = EstimateDecodeMemory(entry.Path);
    const std::uint64_t pixels = decode.Pixels / sizeof(TColor32);
    const std::uint64_t divisor = settings.FullResolution || !settings.Divisor || *settings.Divisor < 1
                                      ? 1
                                      : std::uint64_t(*settings.Divisor) * std::uint64_t(*settings.Divisor);
    const std::uint64_t reduced = divisor > 1 ? decode.Pixels / divisor : 0;
    return decode.Pixels + std::max({decode.Working, reduced, GifFrameMemory(pixels, settings.Quantizer)});
}

// How many frames of the size of `first` may be ahead at once. A decoded
// frame is the largest item any job makes ahead, and beyond a dozen frames
// in flight more threads save little time for much memory (60 frames of
// 1920 x 1080 on 15 threads: 0.50 s and 133 MB with 12, 0.44 s and 159 MB
// with 15): an export keeps a quarter of the pool's budget of them.
std::size_t FramesAhead(const std::optional<ImageEntry>& first, const GifExportSettings& settings,
                        std::uint64_t budget) {
    if (!first) return 0;
    std::uint64_t bytes = 0;
    try {
        bytes = FrameMemory(*first, settings);
    } catch (...) {
        return 0;  // the frame's own error comes in its turn
    }
    return std::size_t(std::max<std::uint64_t>(1, budget / 4 / std::max<std::uint64_t>(bytes, 1)));
}

// The file as it is written, before it has a name.
class SpoolSink final : public GifSink {
public:
    explicit SpoolSink(AtomicFile& file) : file_(file) {}
    void Append(std::string_view bytes) override { file_.Write(bytes); }
    void Overwrite(std::uint64_t offset, std::string_view bytes) override { file_.WriteAt(offset, bytes); }

private:
    AtomicFile& file_;
};

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// The frames go to a temporary file in the output folder as it stands when
// the export starts, the likely place of the file, so that it can be linked
// in there at the end. A folder that takes no file now may take one by then
// (a command run meanwhile may choose another), so its refusal waits until
// the name is made; the frames meanwhile go to the system's temporary folder.
void OpenSpool(std::optional<AtomicFile>& spool, const std::string& folder, const std::string& shownAs,
               bool passOverFolders, FileOps& files) {
    try {
        spool.emplace(NewFileIn{folder, shownAs, passOverFolders}, files);
    } catch (const FileWriteError&) {
        try {
            spool.emplace(NewFileIn{TemporaryFolder(), shownAs, passOverFolders}, files);
        } catch (const FileWriteError&) {
        }
        if (!spool) throw;
    }
}

}  // namespace

GifExportSettings ReducedExport(std::string_view divisorText) {
    GifExportSettings settings;
    settings.FullResolution = false;
    settings.Divisor = TryStrToInt(divisorText);
    if (!settings.Divisor) {
        try {
            StrToInt(divisorText);
        } catch (const std::exception& error) {
            settings.DivisorError = error.what();
        }
    }
    return settings;
}

std::optional<std::string> ExportGif(const GifExportSettings& settings, GifExportHooks& hooks, FileOps& files,
                                     Workers& workers) {
    if (hooks.EntryCount() == 0) {
        hooks.Log(std::string(kNothingToSaveLine));
        return std::nullopt;
    }
    hooks.ClearAbortRequest();

    // Owned here: the temporary file is discarded on every way out but the
    // last, errors included.
    const std::optional<int> divisor = settings.FullResolution ? 1 : settings.Divisor;
    const std::string startFolder = hooks.OutputFolder();
    std::optional<AtomicFile> spool;
    const std::string base = JoinPath(startFolder, kAnimationBaseName);
    OpenSpool(spool, startFolder,
              settings.PassOverFolders ? FirstFreeGifName(base, divisor) : GenerateUniqueFilename(base, divisor),
              settings.PassOverFolders, files);
    SpoolSink sink(*spool);
    GifWriter writer(sink, settings.Format);
    std::size_t frames = 0;
    // Frames of the entries ahead, keyed by the entry they were made for;
    // dropped, with the work still running, when the export ends early. The
    // decoded pictures go round through the pool, one per frame in the works
    // and one for the next, within the budget of work done ahead.
    const std::size_t framesAhead = FramesAhead(hooks.Entry(0), settings, workers.AheadBudget().Limit());
    const std::size_t inTheWorks =
        std::min<std::size_t>(framesAhead > 0 ? framesAhead : SIZE_MAX, std::size_t(workers.Threads())) + 1;
    BitmapPool bitmaps(inTheWorks, workers.AheadBudget().Limit() / inTheWorks);
    WorkAhead<ImageEntry, TGifFrame> ahead(
        workers,
        {.Make = [&settings, &bitmaps](const ImageEntry& entry) { return MakeFrame(entry.Path, settings, bitmaps); },
         .Estimate = [&settings](const ImageEntry& entry) { return FrameMemory(entry, settings); },
         .File = [](const ImageEntry& entry) { return entry.Path; },
         .MostAhead = framesAhead});

    hooks.Log(std::string(kSavingLine));
    // An abort asked for here is seen before the first entry.
    (void)hooks.Pump();

    // The count is taken once; each entry is read when its turn comes, since
    // a command run inside a pump may reload (and shorten) the index.
    const std::size_t count = hooks.EntryCount();
    for (std::size_t i = 0; i < count; ++i) {
        hooks.ShowPosition(i);
        if (!hooks.Pump()) {
            hooks.Log(AbortedLine(frames));
            return std::nullopt;
        }

        const std::optional<ImageEntry> entry = hooks.Entry(i);  // a copy: the index may change at the next pump
        if (!entry) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");

        // The next entries as the index stands now; each is checked again
        // when its turn comes.
        ahead.TopUp(i + 1, count, [&hooks](std::size_t next) { return hooks.Entry(next); });

        if (!FileExists(entry->Path)) continue;  // a folder of that name does not count

        TGifFrame frame = ahead.Take(i, *entry);
        // Written now, in order; nothing of it stays in memory.
        writer.AddFrame(std::move(frame));
        ++frames;
    }

    // The folder is read only now: a command run meanwhile may have changed it.
    const std::string baseName = JoinPath(hooks.OutputFolder(), kAnimationBaseName);
    if (hooks.Interrupted()) return std::nullopt;
    writer.Finish();
    // The name is taken as the file is linked in: the first of the series
    // still free at that instant, so an export never replaces another, not
    // even one that a second export finished a moment ago.
    const std::string written = spool->CommitNew([&](long long k) { return GifFileName(baseName, divisor, k); });
    hooks.Log(SavedLine(written));
    return written;
}

}  // namespace quorvale
