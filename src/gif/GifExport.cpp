#include "gif/GifExport.h"

#include <algorithm>
#include <stdexcept>

#include "gif/GifNaming.h"
#include "gif/PointSample.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FileWork.h"
#include "platform/ImageDecoder.h"
#include "platform/Prefetch.h"

namespace quorvale {

namespace {

// One entry's frame, as the export makes it: decoded, reduced when asked,
// colour-reduced and compressed. It depends only on the file and the
// settings, so the next entries' frames are made ahead on the workers.
FileWork<TGifFrame> MakeFrame(const std::string& imagePath, const GifExportSettings& settings) {
    return MakeFileWork<TGifFrame>(imagePath, [&settings](const std::string& path) {
        // The decoded image and the reduced frame live only for this entry.
        const TBitmap32 decoded = LoadImageFromFile(path);
        if (!settings.FullResolution && !settings.Divisor) throw std::invalid_argument(settings.DivisorError);
        TGifFrame frame =
            settings.FullResolution ? MakeGifFrame(decoded) : MakeGifFrame(ReduceByDivisor(decoded, *settings.Divisor));
        CompressFrame(frame);
        return frame;
    });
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
        hooks.Log("⛔ No images to save.");
        return std::nullopt;
    }
    hooks.ClearAbortRequest();

    // Owned here: discarded on every way out, errors included.
    GifAnimation animation;
    // Frames of the entries ahead, keyed by the entry text they were made
    // for; dropped, with the work still running, when the export ends early.
    OrderedPrefetch<std::size_t, ImageEntry, FileWork<TGifFrame>> ahead(
        workers, [&settings](const ImageEntry& entry) { return MakeFrame(entry.Path, settings); });
    std::size_t nextAhead = 1;

    hooks.Log("💾 Saving animation as GIF...");
    // An abort asked for here is seen before the first entry.
    (void)hooks.Pump();

    // The count is taken once; each entry is read when its turn comes, since
    // a command run inside a pump may reload (and shorten) the index.
    const std::size_t count = hooks.EntryCount();
    for (std::size_t i = 0; i < count; ++i) {
        hooks.ShowPosition(i);
        if (!hooks.Pump()) {
            const std::size_t frames = animation.Frames().size();
            hooks.Log("⛔ GIF creation aborted: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                      " discarded, no file written.");
            return std::nullopt;
        }

        const std::optional<ImageEntry> entry = hooks.Entry(i);  // a copy: the index may change at the next pump
        if (!entry) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");

        // Start the next entries as the index stands now; each is checked
        // again when its turn comes.
        nextAhead = std::max(nextAhead, i + 1);
        while (nextAhead < count) {
            const std::optional<ImageEntry> next = hooks.Entry(nextAhead);
            if (!next || !ahead.Request(nextAhead, *next)) break;
            ++nextAhead;
        }

        if (!FileExists(entry->Path)) continue;  // a folder of that name does not count

        FileWork<TGifFrame> frame = ahead.Take(i, *entry);
        if (!frame.Current(entry->Path)) frame = MakeFrame(entry->Path, settings);
        animation.AddFrame(std::move(frame).Take());
    }

    // The folder is read only now: a command run meanwhile may have changed it.
    const std::string uniqueFilename = GenerateUniqueFilename(JoinPath(hooks.OutputFolder(), kAnimationBaseName),
                                                              settings.FullResolution ? 1 : settings.Divisor);
    if (hooks.Interrupted()) return std::nullopt;
    animation.SaveToFile(uniqueFilename, files, settings.Format, workers);
    hooks.Log("✅ GIF saved successfully: " + uniqueFilename +
              " Note: the '~' character means '%' which poses problems for playing!");
    return uniqueFilename;
}

}  // namespace quorvale
