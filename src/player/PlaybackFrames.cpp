/*
 * Joins decoding ahead to a pool of reusable bitmaps: each decode fills storage taken from the
 * pool, and Recycle puts storage back for later ones.
 */
#include "player/PlaybackFrames.h"

#include "platform/ImageDecoder.h"

namespace quorvale {

// depth_ comes first because the pool is sized from it: 4 threads give 5 and a fifth of the
// budget. ahead_, declared last, is destroyed before the pool its decodes use.
PlaybackFrames::PlaybackFrames(Workers& workers)
    : depth_(workers.Parallel() ? std::size_t(workers.Threads()) : 0),
      spare_(depth_ + 1, workers.AheadBudget().Limit() / (depth_ + 1)),
      ahead_(workers, {.Make = [this](const Key& key) { return Decode(key.Entry.Path); },
                       .Estimate =
                           [](const Key& key) {
                               const DecodeMemory decode = EstimateDecodeMemory(key.Entry.Path);
                               return decode.Pixels + decode.Working;
                           },
                       .File = [](const Key& key) { return key.Entry.Path; }}) {}

TBitmap32 PlaybackFrames::Decode(const std::string& path) {
    TBitmap32 bitmap = spare_.Take();
    // Into the storage of an earlier frame: no fresh pixels per frame.
    LoadImageFromFile(path, bitmap);
    return bitmap;
}

void PlaybackFrames::Request(std::uint64_t serial, const std::vector<Key>& next) {
    // Slots are display serials: serial 7 with three keys fills 8 to 10.
    const std::size_t first = std::size_t(serial) + 1;
    ahead_.TopUp(first, first + next.size(), [&](std::size_t i) { return std::optional(next[i - first]); });
}

void PlaybackFrames::Recycle(TBitmap32 bitmap) {
    spare_.Give(std::move(bitmap));
}

}  // namespace quorvale
