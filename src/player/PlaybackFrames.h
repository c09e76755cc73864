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
#include <optional>
#include <vector>

#include "index/ImageIndex.h"
#include "platform/Bitmap32.h"
#include "platform/BitmapPool.h"
#include "platform/WorkAhead.h"

namespace quorvale {

class PlaybackFrames {
public:
    // A frame to show: entry `Index` of the index, as it stood.
    struct Key {
        int Index = 0;
        ImageEntry Entry;
        bool operator==(const Key&) const = default;
    };

    explicit PlaybackFrames(Workers& workers);

    // How many frames may be decoded ahead at once.
    std::size_t Depth() const { return depth_; }

    // Starts decoding the frames of the displays after `serial` (serials grow
    // by one per display): `next[k]` is the one most likely shown k + 1
    // displays later. Frames already started stay as they are.
    void Request(std::uint64_t serial, const std::vector<Key>& next);
    // The frame of display `serial`: decoded ahead when that is still the
    // entry's file, else decoded now; a decoding error comes out here.
    TBitmap32 Take(std::uint64_t serial, const Key& key) { return ahead_.Take(serial, key); }
    // Drops everything decoded ahead.
    void Clear() { ahead_.Clear(); }
    // Storage to decode into later.
    void Recycle(TBitmap32 bitmap);

private:
    TBitmap32 Decode(const std::string& path);

    std::size_t depth_;
    // One per frame in the works and one for the next: more is waste. Within
    // the budget of work done ahead, as the frames are.
    BitmapPool spare_;
    WorkAhead<Key, TBitmap32> ahead_;
};

}  // namespace quorvale
