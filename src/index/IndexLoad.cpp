#include "index/IndexLoad.h"

#include <algorithm>
#include <cctype>

#include "index/ImageIndex.h"
#include "index/IndexTexts.h"
#include "platform/FileSystem.h"
#include "platform/ImageDecoder.h"
#include "platform/WorkAhead.h"

namespace quorvale {
namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// What reading a size holds at most: only a JPEG's coefficients are held
// whole; rows come at an eighth of the size (JPEG) or one at a time (PNG).
std::uint64_t SizeReadMemory(const std::string& path) {
    const DecodeMemory decode = EstimateDecodeMemory(path);
    return decode.Working + decode.Pixels / 64;
}

}  // namespace

IndexLoadResult LoadIndex(const std::string& dir, std::string_view extension, IndexLoadHooks& hooks, Workers& workers) {
    hooks.Log(LoadingLine(dir));
    hooks.Index() = ImageIndex{};

    const int fileCount = int(MatchingNames(ListFolder(dir), extension).size());
    if (fileCount == 0) {
        hooks.Log(NoFilesLine(UpperCase(extension)));
        return IndexLoadResult::NoFiles;
    }

    hooks.ProgressRange(fileCount);
    int processedCount = 0;
    // The folder is listed again, independently of the count above.
    const std::vector<std::string> names = MatchingNames(ListFolder(dir), extension);
    // Sizes of the next files are read ahead on the workers.
    WorkAhead<std::string, ImageSize> ahead(workers, {.Make = ReadImageSizeByExtension,
                                                      .Estimate = SizeReadMemory,
                                                      .File = [](const std::string& path) { return path; }});
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        hooks.FileStarted(name);
        const std::string fullPath = JoinPath(dir, name);
        ahead.TopUp(k + 1, names.size(), [&](std::size_t i) { return std::optional(JoinPath(dir, names[i])); });

        // Reads and checks the whole file; a damaged one ends the load here.
        const ImageSize size = ahead.Take(k, fullPath);
        ImageEntry entry{size.Width, size.Height, fullPath};

        // The previous entry is read from the list as it stands, not
        // remembered across the pump: a command nested there may have
        // reloaded it, and groups must stay runs of what the list holds.
        ImageIndex& index = hooks.Index();
        const bool startsGroup = index.Entries.empty() || !entry.SameSize(index.Entries.back());
        index.Entries.push_back(std::move(entry));
        if (startsGroup) index.GroupStarts.push_back(int(index.Entries.size()) - 1);

        ++processedCount;
        hooks.ProgressPosition(processedCount);
        hooks.Counter(processedCount, fileCount);
        if (!hooks.Pump()) return IndexLoadResult::Interrupted;
    }

    IndexLoadResult result = IndexLoadResult::Loaded;
    const ImageIndex& index = hooks.Index();
    if (index.Entries.empty()) {
        hooks.Log(std::string(kNoneListedLine));
        result = IndexLoadResult::NoneListed;
    } else {
        // The first group starts at entry 0 of any list built this way.
        const std::size_t entries = index.Entries.size();
        const std::size_t groups = index.GroupStarts.size();
        hooks.SetPosition(0, 0, index.Entries.front().SizeKey());
        hooks.Log(LoadedLine(entries));
        hooks.Log(GroupsFoundLine(groups));
    }
    hooks.ProgressFull();
    return result;
}

}  // namespace quorvale
