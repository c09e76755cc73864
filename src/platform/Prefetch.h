#pragma once
// Results computed ahead on the workers for the items a job takes up one by
// one, in order. A result computed ahead is a cache, not a truth: it is
// handed out only when its item comes up with the key it was computed for
// (the same entry, the same setting, the same file); otherwise it is dropped
// and the item is computed again, then and there, on the caller's thread.
//
// Memory stays bounded two ways. No more items are queued or still running
// than the pool has threads, or a few times that for a job that asks (one
// of many small items and a few long ones: a long item at the head of the
// queue then leaves the other workers something to do). And each item ahead
// first holds, from the pool's budget (MemoryBudget.h), the memory that
// computing and keeping its result may take, which `estimate` judges
// cheaply (from a file's header);
// it holds it until its result is taken or dropped. An item that does not fit
// beside what is held already is not computed ahead but when it is taken, as
// the item in the caller's hands. Without workers nothing is computed ahead
// and every item is computed when it is taken, as a plain loop would.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // Bytes that computing `key` and keeping its result may hold at most.
    using Estimate = std::function<std::uint64_t(const Key&)>;

    OrderedPrefetch(Workers& workers, Compute compute, Estimate estimate, int itemsPerThread = 1)
        : workers_(workers),
          control_(std::make_shared<Control>(std::move(compute), std::move(estimate), workers.AheadBudget())),
          capacity_(std::size_t(workers.Threads()) * std::size_t(std::max(itemsPerThread, 1))) {}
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
        workers_.Run([control = control_, task, key]() mutable {
            std::uint64_t bytes = 0;
            try {
                bytes = control->Estimate(key);
            } catch (...) {
                // Whatever keeps the estimate from the file keeps the
                // computation from it too, before it holds much.
            }
            MemoryBudget::Hold hold = control->Budget.TryHold(bytes);
            std::optional<Result> made;  // nothing: left to the caller, for want of memory
            std::exception_ptr error;
            if (hold) {
                try {
                    made.emplace(control->Function(key));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            {
                const std::lock_guard lock(control->Mutex);
                if (!task->Dropped) task->Hold = std::move(hold);
            }
            if (error)
                task->Promise.set_exception(error);
            else
                task->Promise.set_value(std::move(made));
            bool dropped = false;
            {
                const std::lock_guard lock(control->Mutex);
                task->Finished = true;
                dropped = task->Dropped;
            }
            // A result nobody will take ends here, before the owner can see
            // this work ended: what it holds (a temporary file, memory) must
            // not outlive the job that asked for it.
            task.reset();
            const std::lock_guard lock(control->Mutex);
            --control->Running;
            if (dropped) --control->DroppedRunning;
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
                std::optional<Result> made;
                try {
                    made = slot.result.get();
                } catch (...) {
                    Release(*slot.task);
                    throw;
                }
                // In the caller's hands now, where it no longer counts.
                Release(*slot.task);
                if (made) return std::move(*made);
                return control_->Function(key);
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
        std::promise<std::optional<Result>> Promise;
        MemoryBudget::Hold Hold;  // guarded by Control::Mutex
        bool Finished = false;    // guarded by Control::Mutex
        bool Dropped = false;     // guarded by Control::Mutex
    };
    struct Slot {
        Order order;
        Key key;
        std::future<std::optional<Result>> result;
        std::shared_ptr<Task> task;
    };
    // Shared with the tasks, which may outlive a dropped slot.
    struct Control {
        Control(Compute function, Estimate estimate, MemoryBudget& budget)
            : Function(std::move(function)), Estimate(std::move(estimate)), Budget(budget) {}
        Compute Function;
        OrderedPrefetch::Estimate Estimate;
        MemoryBudget& Budget;
        std::mutex Mutex;
        std::condition_variable Idle;
        std::size_t Running = 0;
        std::size_t DroppedRunning = 0;
    };

    void Release(Task& task) {
        const std::lock_guard lock(control_->Mutex);
        task.Hold.Release();
    }

    void DropFront() {
        {
            const std::lock_guard lock(control_->Mutex);
            Task& task = *queue_.front().task;
            // A result computed and dropped is as good as gone; work still
            // running keeps what it holds until it ends.
            task.Hold.Release();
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
