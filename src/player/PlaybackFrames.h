#pragma once
// Frames decoded ahead for playback. While one frame is shown, the next ones
// the player will most likely show (by the current position and direction)
// are decoded on the workers, so a frame is ready when the tick asks for it.
// A frame decoded ahead is shown only if the display asks for the same entry
// of the same file; a step, a jump or a reload simply clears what is ahead.
//
// Bitmaps go round: the view hands back the storage of the frame it no
// longer shows, and the next decode fills it, so playing frames of one size
// allocates nothing.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/FileWork.h"
#include "platform/Prefetch.h"
#include "player/ImageIndex.h"

namespace quorvale {

class PlaybackFrames {
public:
    explicit PlaybackFrames(Workers& workers);

    // How many frames may be decoded ahead at once.
    std::size_t Depth() const { return depth_; }

    // Starts decoding `entry` as the display numbered `serial`; serials grow
    // by one per display. Returns false when there is no room or nothing to
    // decode it with.
    bool Request(std::uint64_t serial, int index, const ImageEntry& entry);
    // The frame for display `serial` of entry `index`: decoded ahead when
    // that is still the entry's file, else decoded now. A decoding error
    // comes out of FileWork::Take.
    FileWork<TBitmap32> Take(std::uint64_t serial, int index, const ImageEntry& entry);
    // The display the last frame started ahead is for, if any.
    std::optional<std::uint64_t> LastQueued() const { return ahead_.LastQueued(); }
    // Drops everything decoded ahead.
    void Clear() { ahead_.Clear(); }
    // Storage to decode into later.
    void Recycle(TBitmap32 bitmap);

private:
    struct Key {
        int Index = 0;
        ImageEntry Entry;
        bool operator==(const Key&) const = default;
    };

    FileWork<TBitmap32> Decode(const std::string& path);

    std::size_t depth_;
    std::uint64_t largestSpare_;  // bytes of a bitmap worth keeping
    std::mutex mutex_;
    std::vector<TBitmap32> spare_;
    OrderedPrefetch<std::uint64_t, Key, FileWork<TBitmap32>> ahead_;
};

}  // namespace quorvale
