#pragma once
// The one walk for work done ahead. A job takes its items up one by one, in
// order (the previews of a run, the sizes of an index, the frames of a GIF,
// of playback or of a report); while it works on one, the next ones are made
// on the workers. The job says only what item i is as things stand now (its
// key), how to make it, what that may cost and which file it comes from; the
// walk owns the rest: the top-up within the bounds below, the order, the
// check when an item's turn comes, and the clean-up on every path.
//
// A result made ahead is a cache, not a truth: it is handed out only when
// its item comes up with the key it was made for and its file is still the
// one it was read from (the same identity before and after the read, and
// now). Otherwise it is dropped and the item is made again, then and there,
// in the caller's hands, so what a job gives is the same with any number of
// threads.
//
// Bounds. No more items are queued or still running than the pool has
// threads (times `PerThread`, for a job of many small items and a few long
// ones; at most `MostAhead`, for a job of large items). Each item ahead first holds, from the pool's budget
// (MemoryBudget.h), what making and keeping its result may take, and keeps
// it until the result is taken or dropped; an item that does not fit beside
// what is held is made in the caller's hands when its turn comes. Work
// dropped while it runs keeps counting against both until it ends, and the
// walk waits for it before it goes away: what the work borrowed from the
// job (a folder, a pool of bitmaps) outlives it, and what it made (memory,
// a temporary file) is gone before the job can see the walk end. Without
// workers nothing is made ahead, and every item is made when it is taken,
// as a plain loop would.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/MemoryBudget.h"
#include "platform/Workers.h"

namespace quorvale {

// What a job tells the walk of its items.
template <class Key, class Result>
struct AheadItems {
    // Makes an item's result, on a worker or in the caller's hands; what it
    // throws comes out of Take in the item's turn.
    std::function<Result(const Key&)> Make;
    // The bytes that making it and keeping its result may hold at most,
    // judged cheaply (from a file's header).
    std::function<std::uint64_t(const Key&)> Estimate;
    // The file it is made from.
    std::function<std::string(const Key&)> File;
    // Items queued or running per thread of the pool.
    int PerThread = 1;
    // Items queued or running at most, whatever the threads; 0: no bound
    // but theirs. For a job whose items are large enough that many threads
    // would hold much memory for little time.
    std::size_t MostAhead = 0;
};

template <class Key, class Result>
class WorkAhead {
public:
    // Item i's key as things stand now, or nothing when it is not made ahead.
    using KeyOf = std::function<std::optional<Key>(std::size_t)>;

    WorkAhead(Workers& workers, AheadItems<Key, Result> items)
        : workers_(workers),
          control_(std::make_shared<Control>(std::move(items), workers.AheadBudget())),
          capacity_(Capacity(workers, control_->Items)) {}
    ~WorkAhead() { Drain(); }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // Starts the items from `next` up to, not including, `end` that were not
    // considered before, while there is room. Items already started stay as
    // they are: each is checked when its turn comes. Running out of memory
    // here leaves nothing counted that will not end.
    void TopUp(std::size_t next, std::size_t end, const KeyOf& keyOf) {
        if (!workers_.Parallel()) return;
        std::size_t i = std::max(next, considered_);
        for (; i < end && HasRoom(); ++i) {
            considered_ = i + 1;
            if (std::optional<Key> key = keyOf(i)) Start(i, std::move(*key));
        }
    }

    // Item i's result for `key`: the one made ahead when it is still good,
    // else one made now. Items before i are dropped.
    Result Take(std::size_t item, const Key& key) {
        while (!queue_.empty() && queue_.front().Item < item) DropFront();
        if (!queue_.empty() && queue_.front().Item == item) {
            Slot slot = std::move(queue_.front());
            queue_.pop_front();
            if (!(slot.For == key)) {
                Drop(*slot.Work);
            } else if (std::optional<Result> made = Collect(*slot.Work, key)) {
                return std::move(*made);
            }
        }
        return control_->Items.Make(key);
    }

    // Drops every item ahead; work still running ends unseen.
    void Clear() {
        while (!queue_.empty()) DropFront();
        considered_ = 0;
    }
    // Drops every item ahead and waits until the work still running has
    // ended, so that all it held (memory, disk space) is free again.
    void Drain() {
        Clear();
        std::unique_lock lock(control_->Mutex);
        control_->Changed.wait(lock, [this] { return control_->Running == 0; });
    }

private:
    struct Task {
        // All guarded by Control::Mutex.
        bool Finished = false;
        bool Dropped = false;
        std::optional<Result> Value;  // nothing: not made, for want of memory, or failed
        std::exception_ptr Error;
        std::optional<FileIdentity> Identity;  // nothing when the file changed under the read
        MemoryBudget::Hold Hold;
    };
    struct Slot {
        std::size_t Item;
        Key For;
        std::shared_ptr<Task> Work;
    };
    // Shared with the work on the workers, which may outlive a dropped slot.
    struct Control {
        Control(AheadItems<Key, Result> items, MemoryBudget& budget) : Items(std::move(items)), Budget(budget) {}
        AheadItems<Key, Result> Items;
        MemoryBudget& Budget;
        std::mutex Mutex;
        std::condition_variable Changed;
        std::size_t Running = 0;         // started and not ended
        std::size_t DroppedRunning = 0;  // of those, dropped
    };

    // Counts work as running for as long as it lives, whatever way it ends.
    class CountedWhileAlive {
    public:
        CountedWhileAlive(Control& control, Task& task) : control_(control), task_(task) {}
        ~CountedWhileAlive() {
            const std::lock_guard lock(control_.Mutex);
            --control_.Running;
            if (task_.Dropped) --control_.DroppedRunning;
            control_.Changed.notify_all();
        }
        CountedWhileAlive(const CountedWhileAlive&) = delete;
        CountedWhileAlive& operator=(const CountedWhileAlive&) = delete;

    private:
        Control& control_;
        Task& task_;
    };

    static std::size_t Capacity(const Workers& workers, const AheadItems<Key, Result>& items) {
        const std::size_t threads = std::size_t(workers.Threads()) * std::size_t(std::max(items.PerThread, 1));
        return items.MostAhead > 0 ? std::min(threads, items.MostAhead) : threads;
    }

    bool HasRoom() const {
        const std::lock_guard lock(control_->Mutex);
        return queue_.size() + control_->DroppedRunning < capacity_;
    }

    void Start(std::size_t item, Key key) {
        auto task = std::make_shared<Task>();
        queue_.push_back(Slot{item, key, task});
        {
            const std::lock_guard lock(control_->Mutex);
            ++control_->Running;
        }
        try {
            workers_.Run([control = control_, task, key = std::move(key)] { MakeOnWorker(*control, *task, key); });
        } catch (...) {
            // Never started: it must not be waited for.
            queue_.pop_back();
            const std::lock_guard lock(control_->Mutex);
            --control_->Running;
            throw;
        }
    }

    // On a worker.
    static void MakeOnWorker(Control& control, Task& task, const Key& key) {
        // Declared first, so it ends last: a result nobody will take, and
        // the memory it held, are gone before the owner sees the work end.
        const CountedWhileAlive counted(control, task);
        std::optional<Result> made;
        std::exception_ptr error;
        std::optional<FileIdentity> identity;
        MemoryBudget::Hold hold;
        try {
            // Whatever keeps the estimate from the file keeps the making
            // from it too, before it holds much.
            std::uint64_t bytes = 0;
            try {
                bytes = control.Items.Estimate(key);
            } catch (...) {
            }
            hold = control.Budget.TryHold(bytes);
            if (hold) {
                const std::string file = control.Items.File(key);
                identity = IdentityOf(file);
                try {
                    made.emplace(control.Items.Make(key));
                } catch (...) {
                    error = std::current_exception();
                }
                if (IdentityOf(file) != identity) identity.reset();
            }
        } catch (...) {
            // Out of memory around the making: left to the item's turn.
            made.reset();
            error = nullptr;
            identity.reset();
        }
        const std::lock_guard lock(control.Mutex);
        task.Finished = true;
        if (!task.Dropped) {
            task.Value = std::move(made);
            task.Error = std::move(error);
            task.Identity = identity;
            task.Hold = std::move(hold);
        }
        control.Changed.notify_all();
    }

    // The result made ahead, when it is still the file's, or its error;
    // nothing when the item must be made again.
    std::optional<Result> Collect(Task& task, const Key& key) {
        std::optional<Result> made;
        std::exception_ptr error;
        std::optional<FileIdentity> identity;
        {
            std::unique_lock lock(control_->Mutex);
            control_->Changed.wait(lock, [&task] { return task.Finished; });
            // In the caller's hands now, where it no longer counts.
            task.Hold.Release();
            made = std::move(task.Value);
            error = std::move(task.Error);
            identity = task.Identity;
        }
        if (!identity || IdentityOf(control_->Items.File(key)) != identity) return std::nullopt;
        if (error) std::rethrow_exception(error);
        return made;
    }

    void Drop(Task& task) {
        const std::lock_guard lock(control_->Mutex);
        // A result made and dropped is as good as gone; work still running
        // keeps what it holds until it ends.
        task.Hold.Release();
        if (!task.Finished) {
            task.Dropped = true;
            ++control_->DroppedRunning;
        }
    }
    void DropFront() {
        Drop(*queue_.front().Work);
        queue_.pop_front();
    }

    Workers& workers_;
    std::shared_ptr<Control> control_;
    std::size_t capacity_;
    std::deque<Slot> queue_;
    std::size_t considered_ = 0;  // items below this were offered to TopUp
};

}  // namespace quorvale
