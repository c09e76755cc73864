#pragma once
// What the player writes into the log and onto its controls, exactly as the
// window has always shown it: saved logs and users read these texts, so
// their words, spacing and symbols stay as they are, the two play commands'
// different wording and the PNG command's misspelt abort line included.

#include <string>
#include <string_view>

namespace quorvale {

// The two play commands differ in these texts only.
struct PlayCommand {
    std::string_view Extension;  // "JPG", "PNG"
    std::string_view Prompt;     // of the folder dialog
    std::string_view AbortLine;  // when no folder is chosen
    std::string_view StartLineEnd;
};
inline constexpr PlayCommand kPlayJpegs{"JPG", "Select a folder containing JPG images ",
                                        "⛔ Aborted : no folder selected.", " images."};
inline constexpr PlayCommand kPlayPngs{"PNG", "Select a folder containing PNG images ",
                                       "⛔ borted : no folder selectedé.", " PNG images."};

inline constexpr std::string_view kCheckingMemoLine = "🔎 Checking presence of Memo.txt...";
inline std::string PlaybackStartedLine(std::size_t entries, const PlayCommand& command) {
    return "▶ Playback started with " + std::to_string(entries) + std::string(command.StartLineEnd);
}
inline constexpr std::string_view kNoGroupFoundLine = "⛔ No group of valid images found.";
inline constexpr std::string_view kNothingLoadedLine = "⛔ No image groups loaded.";
inline constexpr std::string_view kInvalidIndexLine = "⛔ Invalid index.";
inline std::string FileNotFoundLine(std::string_view path) {
    return "⛔ File not found: " + std::string(path);
}
inline std::string LoadErrorLine(std::string_view error) {
    return "⛔ Error loading file: " + std::string(error);
}
inline std::string DisplayedLine(std::string_view entryText) {
    return "🎞 Displayed image: " + std::string(entryText);
}
inline constexpr std::string_view kNoGroupsLine = "⛔ No groups available.";

// The Pause button's captions.
inline constexpr std::string_view kPauseCaption = "Pause";
inline constexpr std::string_view kResumeCaption = "Resume";

// The panels.
inline std::string LoadCounterText(int processed, int total) {  // "3 / 120"
    return std::to_string(processed) + " / " + std::to_string(total);
}
inline std::string DisplayCounterText(int currentIndex, int entryCount) {  // "Image 1 / 120"
    return "Image " + std::to_string((long long)currentIndex + 1) + " / " + std::to_string(entryCount);
}
inline std::string GroupInfoText(int currentGroupIndex, std::string_view sizeKey) {  // "Group 2 — Size: 800x600"
    return "Group " + std::to_string((long long)currentGroupIndex + 1) + " \u2014 Size: " + std::string(sizeKey);
}

}  // namespace quorvale
