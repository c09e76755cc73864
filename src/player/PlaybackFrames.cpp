#include "player/PlaybackFrames.h"

#include "platform/ImageDecoder.h"

namespace quorvale {
PlaybackFrames::PlaybackFrames(Workers& workers)
    : depth_(workers.Parallel() ? std::size_t(workers.Threads()) : 0),
      largestSpare_(workers.AheadBudget().Limit() / (depth_ + 1)),
      ahead_(
          workers, [this](const Key& key) { return Decode(key.Entry.Path); },
          [](const Key& key) {
              const DecodeMemory decode = EstimateDecodeMemory(key.Entry.Path);
              return decode.Pixels + decode.Working;
          }) {}

FileWork<TBitmap32> PlaybackFrames::Decode(const std::string& path) {
    TBitmap32 bitmap;
    {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            bitmap = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    return MakeFileWork<TBitmap32>(path, [&bitmap](const std::string& file) {
        // Into the storage of an earlier frame: no fresh pixels per frame.
        LoadImageFromFile(file, bitmap);
        return std::move(bitmap);
    });
}

bool PlaybackFrames::Request(std::uint64_t serial, int index, const ImageEntry& entry) {
    return ahead_.Request(serial, Key{index, entry});
}

FileWork<TBitmap32> PlaybackFrames::Take(std::uint64_t serial, int index, const ImageEntry& entry) {
    FileWork<TBitmap32> frame = ahead_.Take(serial, Key{index, entry});
    if (!frame.Current(entry.Path)) frame = Decode(entry.Path);
    return frame;
}

void PlaybackFrames::Recycle(TBitmap32 bitmap) {
    // Within the budget of work done ahead, as the frames are.
    if (bitmap.PixelCount() == 0 || bitmap.PixelCount() * sizeof(TColor32) > largestSpare_) return;
    const std::lock_guard lock(mutex_);
    // One per frame in the works and one for the next: more is waste.
    if (spare_.size() <= depth_) spare_.push_back(std::move(bitmap));
}

}  // namespace quorvale
