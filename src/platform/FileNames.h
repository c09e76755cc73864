#pragma once
// The names of the files the program writes into a working folder, and the
// one it looks for there.

#include <string_view>

namespace quorvale {

// The log of a conversion run; its presence makes the play commands reuse
// the folder without asking.
inline constexpr std::string_view kMemoFileName = "Memo.txt";
// The log of the last play command.
inline constexpr std::string_view kPlaybackLogFileName = "PlaybackLog.txt";
// The GIF export's files: Animation_25~.gif, Animation_25~[1].gif, ...
inline constexpr std::string_view kAnimationBaseName = "Animation";

}  // namespace quorvale
