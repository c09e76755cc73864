#include "platform/Workers.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "platform/StopSignals.h"
#include "platform/WholeNumber.h"

// ThreadSanitizer does not see the hand-over inside the (uninstrumented) TBB
// library, so each task tells it: everything the submitting thread did
// before Run happens before the task.
#if defined(__SANITIZE_THREAD__)
#define QUORVALE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVALE_TSAN 1
#endif
#endif
#ifdef QUORVALE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define QUORVALE_TSAN_RELEASE(p) __tsan_release(p)
#define QUORVALE_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define QUORVALE_TSAN_RELEASE(p) ((void)(p))
#define QUORVALE_TSAN_ACQUIRE(p) ((void)(p))
#endif

namespace quorvale {
namespace {

constexpr int kMaxThreads = 256;

struct Task {
    std::function<void()> Body;
};

// The scheduler's default leaves one core to the submitting thread, which
// here mostly waits for results, and its limit is one for the whole process
// (the smallest of all that are set wins). Set once, high enough for any
// pool, before the first task of any pool: each arena still asks for no more
// workers than its own threads.
void LiftSchedulerLimitOnce() {
    static const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(kMaxThreads) + 1);
}

// The scheduler starts its threads from the thread that submits work (or
// from its own threads), and a thread starts with its creator's signal
// mask. Holding the stop signals while submitting keeps them off every pool
// thread, so they reach the thread that acts on them: a program's main
// thread, which polls for them between items. (Under ThreadSanitizer a
// signal that lands on a pool thread asleep in the kernel would wait there
// for ever.)
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        for (const int signal : kStopSignals) sigaddset(&stop, signal);
        held_ = ::pthread_sigmask(SIG_BLOCK, &stop, &before_) == 0;
    }
    ~StopSignalsHeld() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_;
    bool held_ = false;
};

}  // namespace

struct Workers::Arena {
    explicit Arena(int threads) : Tasks(threads, 0) {}
    tbb::task_arena Tasks;
};

int Workers::CoresToRunOn() {
    // The cores this process may run on: fewer than the machine's under
    // taskset, a container's cpuset or a batch system's share of a node.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::clamp(CPU_COUNT(&cores), 1, kMaxThreads);
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads);  // more than 1024 cores
}

int Workers::ThreadsFromEnvironment() {
    if (const char* text = std::getenv("QUORVALE_THREADS")) {
        if (const auto value = TryStrToInt(text); value && *value >= 1 && *value <= kMaxThreads) return *value;
    }
    return CoresToRunOn();
}

Workers::Workers(int threads) : Workers(threads, MemoryBudget::ForThisMachine()) {}

Workers::Workers(int threads, std::uint64_t aheadBytes)
    : threads_(std::clamp(threads, 1, kMaxThreads)), budget_(aheadBytes) {
    // The arena is set up here, where running out of memory is an error of
    // the constructor: set up lazily by the first task, a failure would
    // leave every later submission spinning. Its threads still start only
    // at the first task, so a program that runs no job (a thumbnail,
    // --help) pays nothing for its pool.
    if (Parallel()) {
        LiftSchedulerLimitOnce();
        arena_ = std::make_unique<Arena>(threads_);
        arena_->Tasks.initialize();
    }
}

Workers::~Workers() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

void Workers::Finished() {
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
}

void Workers::Run(std::function<void()> task) {
    if (!Parallel()) {
        try {
            task();
        } catch (...) {
        }
        return;
    }
    // Made before it is counted: out of memory here counts nothing that
    // would never end.
    auto job = std::make_unique<Task>(Task{std::move(task)});
    {
        const std::lock_guard lock(mutex_);
        ++running_;
    }
    QUORVALE_TSAN_RELEASE(job.get());
    try {
        const StopSignalsHeld held;
        arena_->Tasks.enqueue([this, job = job.get()] {
            QUORVALE_TSAN_ACQUIRE(job);
            try {
                job->Body();
            } catch (...) {
            }
            delete job;
            Finished();
        });
    } catch (...) {
        // The scheduler starts its threads with the first task and is not
        // safe against running out of memory there: an arena whose start
        // failed never runs a task again. From now on this pool works on
        // its callers' threads.
        broken_ = true;
        Finished();
        throw;
    }
    (void)job.release();  // the task owns it now
}

void Workers::ForEach(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (!Parallel()) {
        for (std::size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t remaining;
        std::exception_ptr failure;
    } shared{{}, {}, count, {}};
    std::exception_ptr notStarted;
    for (std::size_t i = 0; i < count && !notStarted; ++i) {
        try {
            Run([&shared, &fn, i] {
                std::exception_ptr failure;
                try {
                    fn(i);
                } catch (...) {
                    failure = std::current_exception();
                }
                const std::lock_guard lock(shared.mutex);
                if (failure && !shared.failure) shared.failure = failure;
                if (--shared.remaining == 0) shared.done.notify_all();
            });
        } catch (...) {
            // The calls not started are not waited for; those started are,
            // since they use what lives on this stack.
            notStarted = std::current_exception();
            const std::lock_guard lock(shared.mutex);
            shared.remaining -= count - i;
        }
    }
    std::unique_lock lock(shared.mutex);
    shared.done.wait(lock, [&] { return shared.remaining == 0; });
    if (notStarted) std::rethrow_exception(notStarted);
    if (shared.failure) std::rethrow_exception(shared.failure);
}

}  // namespace quorvale
