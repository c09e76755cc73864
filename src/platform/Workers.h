#pragma once
// The worker threads the long jobs compute ahead on. Each program makes one
// pool at its start (ThreadsFromEnvironment) and hands it to every job it
// runs; tests make pools of the sizes they need. With one thread there are
// no workers at all and every job runs on its caller's thread, item by item,
// as it always has: the path to compare with and to debug.
//
// A pool is oneTBB's task arena: a well-kept scheduler whose threads sleep
// when idle and that the jobs share without oversubscribing the machine.
// Pools do not limit each other: the scheduler's process-wide limit is set
// once, at the first pool with workers, and each arena caps its own threads.
// Beside the threads a pool has the memory budget that all work done ahead
// on it shares (MemoryBudget.h), so jobs nested in one another stay within
// it together.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/MemoryBudget.h"

namespace quorvale {

class Workers {
public:
    // The number of threads QUORVALE_THREADS asks for (a whole number from 1
    // to 256; any other text counts as unset), or else CoresToRunOn().
    static int ThreadsFromEnvironment();
    // The cores this process is allowed to run on (its CPU affinity), at
    // most 256.
    static int CoresToRunOn();

    // With the budget this machine's memory allows, or with `aheadBytes`.
    explicit Workers(int threads);
    Workers(int threads, std::uint64_t aheadBytes);
    ~Workers();  // waits for every task still running
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int Threads() const { return threads_; }
    // Whether tasks run on worker threads; false with one thread, and once
    // the threads could not be started.
    bool Parallel() const { return threads_ > 1 && !broken_; }
    MemoryBudget& AheadBudget() { return budget_; }

    // Runs `task` on a worker thread and returns at once; without workers it
    // runs it here, now. A task reports through what it captures; anything
    // it throws is dropped, so it must catch what matters itself.
    void Run(std::function<void()> task);

    // Calls fn(0) … fn(count - 1) on the workers and returns when all have
    // returned; the first exception thrown is rethrown here.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& fn);

private:
    void Finished();

    struct Arena;  // the TBB objects, kept out of this header

    int threads_;
    MemoryBudget budget_;
    std::unique_ptr<Arena> arena_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::atomic<bool> broken_{false};
};

}  // namespace quorvale
