#pragma once
// What the index load writes into the log, exactly as the window has always
// written it into PlaybackLog.txt: its words and symbols stay as they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvale {

inline std::string LoadingLine(std::string_view folder) {
    return "📂 Loading images from folder: " + std::string(folder);
}
// `kind` is the extension in capitals: "JPG", "PNG".
inline std::string NoFilesLine(std::string_view kind) {
    return "⛔ No " + std::string(kind) + " files found.";
}
inline constexpr std::string_view kNoneListedLine = "⛔ No valid image groups found.";
inline std::string LoadedLine(std::size_t entries) {
    return "✅ " + std::to_string(entries) + " images loaded.";
}
inline std::string GroupsFoundLine(std::size_t groups) {
    return "📦 Found " + std::to_string(groups) + " contiguous groups.";
}

}  // namespace quorvale
