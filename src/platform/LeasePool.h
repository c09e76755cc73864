#pragma once
// Memory handed from task to task of work done ahead (frames, cell planes,
// windows of samples), so that each task refills memory already mapped
// instead of faulting in fresh pages. A pool holds at most what was in use
// at once, which the work ahead bounds.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvale {

template <class T>
class LeasePool {
public:
    // An object of the pool, given back when the lease ends.
    class Lease {
    public:
        explicit Lease(LeasePool& pool) : pool_(&pool), item_(pool.Take()) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                GiveBack();
                pool_ = other.pool_;
                item_ = std::move(other.item_);
            }
            return *this;
        }
        ~Lease() { GiveBack(); }
        T& operator*() const { return *item_; }
        T* operator->() const { return item_.get(); }

    private:
        void GiveBack() noexcept {
            if (item_) pool_->Give(std::move(item_));
        }
        LeasePool* pool_;
        std::unique_ptr<T> item_;
    };

private:
    std::unique_ptr<T> Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<T>();
        auto item = std::move(free_.back());
        free_.pop_back();
        return item;
    }
    void Give(std::unique_ptr<T> item) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(item));
        } catch (...) {  // without memory to keep it, it is freed
        }
    }
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

}  // namespace quorvale
