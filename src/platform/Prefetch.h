#pragma once
// Results computed ahead on the workers for the items a job takes up one by
// one, in order. A result computed ahead is a cache, not a truth: it is
// handed out only when its item comes up with the key it was computed for
// (the same entry, the same setting, the same file); otherwise it is dropped
// and the item is computed again, then and there, on the caller's thread.
//
// Memory stays bounded: no more items are queued or still running than the
// pool has threads, so with the one in the caller's hands at most one per
// thread plus one. Without workers nothing is computed ahead and
// every item is computed when it is taken, as a plain loop would.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Workers.h"

namespace quorvale {

// `Order` says where an item stands in the job (increasing as the job goes
// on); `Key` is everything its result depends on (compared with ==).
template <class Order, class Key, class Result>
class OrderedPrefetch {
public:
    using Compute = std::function<Result(const Key&)>;

    OrderedPrefetch(Workers& workers, Compute compute)
        : workers_(workers),
          control_(std::make_shared<Control>(std::move(compute))),
          capacity_(std::size_t(workers.Threads())) {}
    // Drops what is queued and waits for the work still running, which may
    // use what the job lent to `compute`.
    ~OrderedPrefetch() {
        Clear();
        std::unique_lock lock(control_->Mutex);
        control_->Idle.wait(lock, [this] { return control_->Running == 0; });
    }
    OrderedPrefetch(const OrderedPrefetch&) = delete;
    OrderedPrefetch& operator=(const OrderedPrefetch&) = delete;

    // Whether another item may be started now.
    bool HasRoom() const {
        if (!workers_.Parallel()) return false;
        const std::lock_guard lock(control_->Mutex);
        return queue_.size() + control_->DroppedRunning < capacity_;
    }
    // The order of the last item queued, if any.
    std::optional<Order> LastQueued() const {
        if (queue_.empty()) return std::nullopt;
        return queue_.back().order;
    }

    // Starts computing `key` as item `order` when there is room and `order`
    // comes after every item queued. Returns whether it did.
    bool Request(const Order& order, const Key& key) {
        if (!HasRoom() || (!queue_.empty() && !(queue_.back().order < order))) return false;
        auto task = std::make_shared<Task>();
        queue_.push_back(Slot{order, key, task->Promise.get_future(), task});
        {
            const std::lock_guard lock(control_->Mutex);
            ++control_->Running;
        }
        workers_.Run([control = control_, task, key] {
            try {
                task->Promise.set_value(control->Function(key));
            } catch (...) {
                task->Promise.set_exception(std::current_exception());
            }
            const std::lock_guard lock(control->Mutex);
            task->Finished = true;
            --control->Running;
            if (task->Dropped) --control->DroppedRunning;
            control->Idle.notify_all();
        });
        return true;
    }

    // The result of item `order` for `key`: the one computed ahead when it
    // was computed for that key, else one computed now. Items queued before
    // `order` are dropped. An exception of the computation comes out here.
    Result Take(const Order& order, const Key& key) {
        while (!queue_.empty() && queue_.front().order < order) DropFront();
        if (!queue_.empty() && !(order < queue_.front().order)) {
            if (queue_.front().key == key) {
                Slot slot = std::move(queue_.front());
                queue_.pop_front();
                return slot.result.get();
            }
            DropFront();
        }
        return control_->Function(key);
    }

    // Drops every queued item; work still running finishes unseen.
    void Clear() {
        while (!queue_.empty()) DropFront();
    }

private:
    struct Task {
        std::promise<Result> Promise;
        bool Finished = false;  // guarded by Control::Mutex
        bool Dropped = false;   // guarded by Control::Mutex
    };
    struct Slot {
        Order order;
        Key key;
        std::future<Result> result;
        std::shared_ptr<Task> task;
    };
    // Shared with the tasks, which may outlive a dropped slot.
    struct Control {
        explicit Control(Compute function) : Function(std::move(function)) {}
        Compute Function;
        std::mutex Mutex;
        std::condition_variable Idle;
        std::size_t Running = 0;
        std::size_t DroppedRunning = 0;
    };

    void DropFront() {
        {
            const std::lock_guard lock(control_->Mutex);
            Task& task = *queue_.front().task;
            if (!task.Finished) {
                task.Dropped = true;
                ++control_->DroppedRunning;
            }
        }
        queue_.pop_front();
    }

    Workers& workers_;
    std::shared_ptr<Control> control_;
    std::size_t capacity_;
    std::deque<Slot> queue_;
};

}  // namespace quorvale
