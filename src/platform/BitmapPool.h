#pragma once
// Bitmaps handed from one item of a job to the next, so that each decode
// refills memory already mapped instead of faulting in a fresh picture, and
// so that no worker thread's allocator keeps a freed picture of its own
// (glibc keeps large freed blocks in each thread's arena: 15 threads held
// 15 MB more for a GIF of 1080p frames). The pool keeps at most `most`
// bitmaps, each within `largest` bytes; larger ones are simply freed.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Bitmap32.h"

namespace quorvale {

class BitmapPool {
public:
    BitmapPool(std::size_t most, std::uint64_t largest) : most_(most), largest_(largest) {}
    BitmapPool(const BitmapPool&) = delete;
    BitmapPool& operator=(const BitmapPool&) = delete;

    // A bitmap of the pool, of whatever size it had; an empty one when the
    // pool has none.
    TBitmap32 Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return TBitmap32();
        TBitmap32 bitmap = std::move(free_.back());
        free_.pop_back();
        return bitmap;
    }
    // Keeps `bitmap` for a later Take, when there is room for it.
    void Give(TBitmap32 bitmap) noexcept {
        if (bitmap.PixelCount() == 0 || bitmap.PixelCount() * sizeof(TColor32) > largest_) return;
        try {
            const std::lock_guard lock(mutex_);
            if (free_.size() < most_) free_.push_back(std::move(bitmap));
        } catch (...) {
            // Without memory to keep it, the bitmap is freed instead.
        }
    }

private:
    std::size_t most_;
    std::uint64_t largest_;
    std::mutex mutex_;
    std::vector<TBitmap32> free_;
};

// Gives a bitmap taken from a pool back to it on every way out.
class PooledBitmap {
public:
    explicit PooledBitmap(BitmapPool& pool) : pool_(pool), bitmap_(pool.Take()) {}
    ~PooledBitmap() { pool_.Give(std::move(bitmap_)); }
    PooledBitmap(const PooledBitmap&) = delete;
    PooledBitmap& operator=(const PooledBitmap&) = delete;
    TBitmap32& operator*() { return bitmap_; }
    TBitmap32* operator->() { return &bitmap_; }

private:
    BitmapPool& pool_;
    TBitmap32 bitmap_;
};

}  // namespace quorvale
