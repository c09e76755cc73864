// The walk of work done ahead: results handed out only for the key and the
// file they were made for, in order, within their bounds, and never
// outliving their owner.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/WorkAhead.h"

namespace quorvale {
namespace {

struct Made {
    std::string Value;
    std::thread::id Thread;
};

// Keys name a file of the folder: "!x" throws, "wait…" blocks until
// released, "<n>…" asks for n bytes of the budget. Every item reads its
// file, so a result shows what the file held when it was made.
class Job {
public:
    Job() {
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) folder.Write(name, name);
    }

    Made Make(const std::string& key) {
        ++calls;
        if (key.rfind("wait", 0) == 0) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return open_; });
        }
        if (key.rfind("!", 0) == 0) throw std::runtime_error("cannot make " + key);
        return {testing::ReadWholeFile(File(key)), std::this_thread::get_id()};
    }
    std::string File(const std::string& key) const { return folder.Path(key.substr(key.size() - 1)); }
    std::uint64_t Estimate(const std::string& key) {
        ++estimates;
        const std::size_t digits = key.find_first_of("0123456789");
        return digits == std::string::npos ? 0 : std::stoull(key.substr(digits));
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    AheadItems<std::string, Made> Items(int perThread = 1) {
        return {[this](const std::string& key) { return Make(key); },
                [this](const std::string& key) { return Estimate(key); },
                [this](const std::string& key) { return File(key); }, perThread};
    }

    testing::TempFolder folder;
    std::atomic<int> calls{0}, estimates{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

using Ahead = WorkAhead<std::string, Made>;

// The keys of a fixed list, item i being keys[i].
Ahead::KeyOf Keys(const std::vector<std::string>& keys) {
    return [keys](std::size_t i) -> std::optional<std::string> {
        if (i >= keys.size() || keys[i].empty()) return std::nullopt;
        return keys[i];
    };
}

// Polls a state the workers reach on their own; the bound is far beyond
// any scheduling delay and only ends a broken test.
void WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 60'000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}

TEST(WorkAheadTest, WithoutWorkersEveryItemIsMadeWhenTaken) {
    Workers workers(1);
    Job job;
    Ahead ahead(workers, job.Items());
    ahead.TopUp(0, 3, Keys({"a", "b", "c"}));
    EXPECT_EQ(job.calls, 0);
    const Made made = ahead.Take(0, "a");
    EXPECT_EQ(made.Value, "a");
    EXPECT_EQ(made.Thread, std::this_thread::get_id());
    EXPECT_THROW(ahead.Take(1, "!b"), std::runtime_error);
}

TEST(WorkAheadTest, ResultsMadeAheadAreHandedOutOnlyForTheirKey) {
    Workers workers(4);
    Job job;
    {
        Ahead ahead(workers, job.Items());
        // Room for one item a thread: items 0, 1, 3 and 4; item 2 is not made
        // ahead.
        ahead.TopUp(0, 8, Keys({"a", "b", "", "d", "e", "f", "g"}));
        WaitFor([&] { return job.calls == 4; });
        // Items once considered are not asked for again.
        ahead.TopUp(1, 5, [](std::size_t) -> std::optional<std::string> {
            ADD_FAILURE() << "asked again";
            return std::nullopt;
        });

        const Made first = ahead.Take(0, "a");
        EXPECT_EQ(first.Value, "a");
        EXPECT_NE(first.Thread, std::this_thread::get_id());
        // Item 1 changed meanwhile (another entry, another setting): made again, here.
        EXPECT_EQ(ahead.Take(1, "1b").Thread, std::this_thread::get_id());
        EXPECT_EQ(ahead.Take(2, "c").Thread, std::this_thread::get_id());
        // Taking item 4 drops item 3, which the job passed over.
        EXPECT_NE(ahead.Take(4, "e").Thread, std::this_thread::get_id());
        // After a clear, everything is offered anew; at most the two dropped
        // items still run, so there is room.
        ahead.Clear();
        ahead.TopUp(5, 6, Keys({"", "", "", "", "", "f"}));
        EXPECT_NE(ahead.Take(5, "f").Thread, std::this_thread::get_id());
    }  // waits for the dropped work
    EXPECT_EQ(job.calls, 7);
}

// A job of large items keeps fewer ahead than the pool has threads.
TEST(WorkAheadTest, AtMostTheItemsAJobAllows) {
    Workers workers(8);
    Job job;
    AheadItems<std::string, Made> items = job.Items();
    items.MostAhead = 2;
    Ahead ahead(workers, std::move(items));
    ahead.TopUp(0, 8, Keys({"a", "b", "c", "d", "e", "f", "g", "h"}));
    WaitFor([&] { return job.calls == 2; });
    EXPECT_NE(ahead.Take(0, "a").Thread, std::this_thread::get_id());
    EXPECT_NE(ahead.Take(1, "b").Thread, std::this_thread::get_id());
    EXPECT_EQ(ahead.Take(2, "c").Thread, std::this_thread::get_id());
    EXPECT_EQ(job.calls, 3);
}

TEST(WorkAheadTest, ErrorsComeOutAtTheirTurn) {
    Workers workers(4);
    Job job;
    Ahead ahead(workers, job.Items());
    ahead.TopUp(1, 2, Keys({"", "!b"}));
    EXPECT_EQ(ahead.Take(0, "a").Value, "a");
    try {
        ahead.Take(1, "!b");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot make !b");
    }
}

// A file rewritten or replaced after its item was made ahead makes the
// result stale: it is made again from the file as it is now.
TEST(WorkAheadTest, AResultOfAFileChangedSinceIsMadeAgain) {
    Workers workers(4);
    Job job;
    Ahead ahead(workers, job.Items());
    ahead.TopUp(0, 3, Keys({"a", "b", "c"}));
    WaitFor([&] { return job.calls == 3; });
    job.folder.Write("a", "a, rewritten");
    testing::WriteWholeFile(job.folder.Path("new"), "b, replaced");
    std::filesystem::rename(job.folder.Path("new"), job.folder.Path("b"));
    EXPECT_EQ(ahead.Take(0, "a").Value, "a, rewritten");
    const Made replaced = ahead.Take(1, "b");
    EXPECT_EQ(replaced.Value, "b, replaced");
    EXPECT_EQ(replaced.Thread, std::this_thread::get_id());
    EXPECT_NE(ahead.Take(2, "c").Thread, std::this_thread::get_id());
}

// Dropped work still running counts against the bound until it ends, and the
// owner waits for it before what it lent to the work goes away.
TEST(WorkAheadTest, DroppedWorkStillCountsAndIsWaitedFor) {
    Workers workers(2);
    Job job;
    {
        Ahead ahead(workers, job.Items());
        ahead.TopUp(0, 2, Keys({"waita", "waitb"}));
        ahead.Clear();
        ahead.TopUp(2, 3, Keys({"", "", "c"}));  // no room: both still run
        EXPECT_EQ(ahead.Take(2, "c").Thread, std::this_thread::get_id());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            job.Release();
        });
        release.detach();
    }  // waits for both
    EXPECT_EQ(job.calls, 3);
}

// A result whose end takes a while, as removing a temporary file may.
struct SlowToEnd {
    explicit SlowToEnd(std::atomic<int>& alive) : Alive(alive) { ++Alive; }
    ~SlowToEnd() {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --Alive;
    }
    std::atomic<int>& Alive;
};

TEST(WorkAheadTest, DroppedResultsEndBeforeTheirOwnerDoes) {
    Workers workers(2);
    testing::TempFolder folder;
    folder.Touch("x");
    std::atomic<int> alive{0};
    {
        AheadItems<int, std::shared_ptr<SlowToEnd>> items{
            [&alive](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return std::make_shared<SlowToEnd>(alive);
            },
            [](int) { return std::uint64_t(0); }, [&folder](int) { return folder.Path("x"); }};
        WorkAhead<int, std::shared_ptr<SlowToEnd>> ahead(workers, std::move(items));
        ahead.TopUp(0, 2, [](std::size_t i) { return std::optional<int>(int(i)); });
        ahead.Clear();  // while both are still being made
    }
    EXPECT_EQ(alive, 0);
}

// A drain leaves nothing made ahead alive and nothing held, so that what it
// held is free before the job goes on.
TEST(WorkAheadTest, ADrainEndsEverythingAheadBeforeItReturns) {
    Workers workers(2, 1000);
    testing::TempFolder folder;
    folder.Touch("x");
    std::atomic<int> alive{0};
    AheadItems<int, std::shared_ptr<SlowToEnd>> items{[&alive](int) { return std::make_shared<SlowToEnd>(alive); },
                                                      [](int) { return std::uint64_t(100); },
                                                      [&folder](int) { return folder.Path("x"); }};
    WorkAhead<int, std::shared_ptr<SlowToEnd>> ahead(workers, std::move(items));
    ahead.TopUp(0, 2, [](std::size_t i) { return std::optional<int>(int(i)); });
    ahead.Drain();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(workers.AheadBudget().Held(), 0u);
}

// Items ahead hold their memory from the pool's budget until they are
// taken; one that does not fit beside them is made when its turn comes, in
// the caller's hands, however many threads there are.
TEST(WorkAheadTest, ItemsAheadStayWithinTheBudget) {
    Workers workers(8, 100);
    Job job;
    Ahead ahead(workers, job.Items());
    const MemoryBudget& budget = workers.AheadBudget();
    ahead.TopUp(0, 1, Keys({"60a"}));
    WaitFor([&] { return job.calls == 1; });
    EXPECT_EQ(budget.Held(), 60u);
    ahead.TopUp(1, 2, Keys({"", "60b"}));  // does not fit beside item 0
    WaitFor([&] { return job.estimates == 2; });
    ahead.TopUp(2, 4, Keys({"", "", "40c", "150d"}));  // the last is larger than the whole budget
    WaitFor([&] { return job.calls == 2 && job.estimates == 4; });
    EXPECT_EQ(budget.Held(), 100u);

    EXPECT_NE(ahead.Take(0, "60a").Thread, std::this_thread::get_id());
    EXPECT_EQ(budget.Held(), 40u);  // taken: in the caller's hands now
    EXPECT_EQ(ahead.Take(1, "60b").Thread, std::this_thread::get_id());
    EXPECT_NE(ahead.Take(2, "40c").Thread, std::this_thread::get_id());
    EXPECT_EQ(ahead.Take(3, "150d").Thread, std::this_thread::get_id());
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_EQ(job.calls, 4);
}

// Dropped work still running holds its memory until it ends; dropped work
// that has ended holds nothing.
TEST(WorkAheadTest, DroppedWorkHoldsItsMemoryUntilItEnds) {
    Workers workers(8, 100);
    Job job;
    Ahead ahead(workers, job.Items());
    const MemoryBudget& budget = workers.AheadBudget();
    ahead.TopUp(0, 1, Keys({"wait70a"}));
    WaitFor([&] { return job.calls == 1; });
    ahead.Clear();
    EXPECT_EQ(budget.Held(), 70u);
    ahead.TopUp(1, 2, Keys({"", "50b"}));
    WaitFor([&] { return job.estimates == 2; });
    EXPECT_EQ(ahead.Take(1, "50b").Thread, std::this_thread::get_id());
    job.Release();
    WaitFor([&] { return budget.Held() == 0; });
    ahead.TopUp(2, 3, Keys({"", "", "50c"}));
    WaitFor([&] { return job.calls == 3; });
    ahead.Clear();
    WaitFor([&] { return budget.Held() == 0; });
}

TEST(MemoryBudgetTest, TheMachinesBudgetIsAtMostHalfAGibibyte) {
    const std::uint64_t budget = MemoryBudget::ForThisMachine();
    EXPECT_GT(budget, 0u);
    EXPECT_LE(budget, std::uint64_t(512) << 20);
    EXPECT_EQ(Workers(2).AheadBudget().Limit(), budget);
}

TEST(WorkersTest, ForEachRunsEveryIndexAndRethrows) {
    for (const int threads : {1, 4}) {
        Workers workers(threads);
        std::vector<int> seen(100, 0);
        workers.ForEach(seen.size(), [&](std::size_t i) { seen[i] += int(i); });
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int(i));
        EXPECT_THROW(workers.ForEach(10,
                                     [](std::size_t i) {
                                         if (i == 7) throw std::runtime_error("seven");
                                     }),
                     std::runtime_error);
    }
}

TEST(WorkersTest, ThreadsComeFromTheEnvironment) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int cores = CPU_COUNT(&allowed);
    for (const auto& [text, threads] : std::vector<std::pair<const char*, int>>{{"3", 3},
                                                                                {"1", 1},
                                                                                {"256", 256},
                                                                                {"0", cores},
                                                                                {"-2", cores},
                                                                                {"257", cores},
                                                                                {"many", cores},
                                                                                {"", cores}}) {
        ::setenv("QUORVALE_THREADS", text, 1);
        EXPECT_EQ(Workers::ThreadsFromEnvironment(), std::min(threads, 256)) << '"' << text << '"';
    }
    ::unsetenv("QUORVALE_THREADS");
}

// Under taskset or a container's cpuset the default is the cores allowed,
// not the machine's.
TEST(WorkersTest, TheDefaultIsTheCoresThisProcessMayRunOn) {
    ::unsetenv("QUORVALE_THREADS");
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int threads = Workers::ThreadsFromEnvironment();
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(threads, 1);
}

}  // namespace
}  // namespace quorvale
