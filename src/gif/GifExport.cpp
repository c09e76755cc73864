#include "gif/GifExport.h"

#include <stdexcept>

#include "gif/GifNaming.h"
#include "gif/PointSample.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"
#include "player/ImageIndex.h"

namespace quorvale {

std::optional<std::string> ExportGif(const GifExportSettings& settings, GifExportHooks& hooks, FileOps& files) {
    if (hooks.EntryCount() == 0) {
        hooks.Log("⛔ No images to save.");
        return std::nullopt;
    }
    hooks.ClearAbortRequest();

    // Owned here: discarded on every way out, errors included.
    GifAnimation animation;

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

        const std::optional<std::string> entry = hooks.Entry(i);  // a copy: the index may change at the next pump
        if (!entry) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
        const auto parts = SplitImageEntry(*entry);
        if (!parts) continue;
        const std::string imagePath(parts->Path);
        if (!FileExists(imagePath)) continue;  // a folder of that name does not count

        // The decoded image and the reduced frame live only for this entry.
        const TBitmap32 decoded = LoadImageFromFile(imagePath);
        if (settings.FullResolution)
            animation.Add(decoded);
        else
            animation.Add(ReduceByDivisor(decoded, StrToInt(settings.ReductionFactor)));
    }

    // The folder is read only now: a command run meanwhile may have changed it.
    const std::string uniqueFilename =
        GenerateUniqueFilename(JoinPath(hooks.OutputFolder(), "Animation"), settings.ReductionFactor);
    if (hooks.Interrupted()) return std::nullopt;
    animation.SaveToFile(uniqueFilename, files, settings.Format);
    hooks.Log("✅ GIF saved successfully: " + uniqueFilename +
              " Note: the '~' character means '%' which poses problems for playing!");
    return uniqueFilename;
}

}  // namespace quorvale
