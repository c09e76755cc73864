#pragma once
// Frames handed from task to task, so that each refills memory already
// mapped instead of faulting in a fresh frame. The pool holds at most one
// frame per thread that has used it.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvale {

template <class Frame>
class FramePool {
public:
    // A frame of the pool, given back when the lease ends.
    class Lease {
    public:
        explicit Lease(FramePool& pool) : pool_(pool), frame_(pool.Take()) {}
        ~Lease() { pool_.Give(std::move(frame_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Frame& operator*() const { return *frame_; }
        Frame* operator->() const { return frame_.get(); }

    private:
        FramePool& pool_;
        std::unique_ptr<Frame> frame_;
    };

private:
    std::unique_ptr<Frame> Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<Frame>();
        auto frame = std::move(free_.back());
        free_.pop_back();
        return frame;
    }
    // Without memory to keep it, the frame is freed instead.
    void Give(std::unique_ptr<Frame> frame) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(frame));
        } catch (...) {
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Frame>> free_;
};

}  // namespace quorvale
