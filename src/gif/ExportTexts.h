#pragma once
// What the GIF export writes into the log, exactly as the window has always
// written it: its words and symbols stay as they are, the note on "~"
// included.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvale {

inline constexpr std::string_view kNothingToSaveLine = "⛔ No images to save.";
inline constexpr std::string_view kSavingLine = "💾 Saving animation as GIF...";
inline std::string AbortedLine(std::size_t frames) {
    return "⛔ GIF creation aborted: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
           " discarded, no file written.";
}
inline std::string SavedLine(std::string_view path) {
    return "✅ GIF saved successfully: " + std::string(path) +
           " Note: the '~' character means '%' which poses problems for playing!";
}

}  // namespace quorvale
