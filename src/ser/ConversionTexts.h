#pragma once
// What the conversion run writes into the log and Memo.txt, exactly as the
// window has always written it: saved logs and users' scripts read these
// lines, so their words, spacing and symbols stay as they are.

#include <string>
#include <string_view>

namespace quorvale {

inline constexpr std::string_view kDenoiseLine = "✨ Applying image processing...";
inline std::string ProcessingLine(std::string_view path) {
    return "Processing SER file: " + std::string(path);
}
inline std::string GeometryLine(int width, int height, int depth) {
    return "Detected Width: " + std::to_string(width) + " | Height: " + std::to_string(height) +
           " | Pixel Depth: " + std::to_string(depth);
}
inline constexpr std::string_view kInvalidHeaderLine = "ERROR: Invalid SER file - Skipping!";
inline constexpr std::string_view kCompletionText = "Processing Complete!";  // the box at the end
inline std::string MemoSavedLine(std::string_view folder) {
    return "Memo saved as Memo.txt in: " + std::string(folder);
}

}  // namespace quorvale
