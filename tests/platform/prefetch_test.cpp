// Work done ahead on the workers: handed out only for the key it was made
// for, in order, within its memory bound, and never outliving its owner.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/FileWork.h"
#include "platform/Prefetch.h"

namespace quorvale {
namespace {

struct Made {
    std::string Value;
    std::thread::id Thread;
};

// A computation that records where it ran; keys starting with "!" throw and
// keys starting with "wait" block until released.
class Recorder {
public:
    Made Compute(const std::string& key) {
        ++calls;
        if (key.rfind("wait", 0) == 0) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return open_; });
        }
        if (key.rfind("!", 0) == 0) throw std::runtime_error("cannot make " + key);
        return {key + " made", std::this_thread::get_id()};
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

    std::atomic<int> calls{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

using Ahead = OrderedPrefetch<int, std::string, Made>;

// Items that hold next to nothing.
std::uint64_t Small(const std::string&) {
    return 0;
}

TEST(OrderedPrefetchTest, WithoutWorkersEveryItemIsMadeWhenTaken) {
    Workers workers(1);
    Recorder recorder;
    Ahead ahead(
        workers, [&](const std::string& key) { return recorder.Compute(key); }, Small);
    EXPECT_FALSE(ahead.HasRoom());
    EXPECT_FALSE(ahead.Request(1, "b"));
    EXPECT_EQ(recorder.calls, 0);
    const Made made = ahead.Take(0, "a");
    EXPECT_EQ(made.Value, "a made");
    EXPECT_EQ(made.Thread, std::this_thread::get_id());
    EXPECT_THROW(ahead.Take(1, "!b"), std::runtime_error);
}

TEST(OrderedPrefetchTest, ResultsMadeAheadAreHandedOutOnlyForTheirKey) {
    Workers workers(4);
    Recorder recorder;
    {
        Ahead ahead(
            workers, [&](const std::string& key) { return recorder.Compute(key); }, Small);
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(ahead.Request(i, "item" + std::to_string(i)));
        EXPECT_FALSE(ahead.Request(5, "item5"));  // one per thread
        EXPECT_FALSE(ahead.HasRoom());

        const Made first = ahead.Take(1, "item1");
        EXPECT_EQ(first.Value, "item1 made");
        EXPECT_NE(first.Thread, std::this_thread::get_id());

        // Item 2 changed meanwhile (another entry, another setting): made again, here.
        const Made second = ahead.Take(2, "item2 changed");
        EXPECT_EQ(second.Value, "item2 changed made");
        EXPECT_EQ(second.Thread, std::this_thread::get_id());

        // Taking item 4 drops item 3, which the job passed over.
        EXPECT_EQ(ahead.Take(4, "item4").Value, "item4 made");
        EXPECT_EQ(ahead.LastQueued(), std::nullopt);
        // An item that was never asked for ahead is made now.
        EXPECT_EQ(ahead.Take(7, "item7").Thread, std::this_thread::get_id());
    }  // waits for the dropped work
    EXPECT_EQ(recorder.calls, 6);
}

TEST(OrderedPrefetchTest, RequestsGoInOrderAndErrorsComeOutAtTheirTurn) {
    Workers workers(4);
    Recorder recorder;
    Ahead ahead(
        workers, [&](const std::string& key) { return recorder.Compute(key); }, Small);
    EXPECT_TRUE(ahead.Request(3, "!three"));
    EXPECT_FALSE(ahead.Request(2, "two"));  // not after the last one queued
    EXPECT_EQ(ahead.LastQueued(), 3);
    try {
        ahead.Take(3, "!three");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot make !three");
    }
}

// Dropped work still running counts against the bound until it ends, and the
// owner waits for it before what it lent to the work goes away.
TEST(OrderedPrefetchTest, DroppedWorkStillCountsAndIsWaitedFor) {
    Workers workers(2);
    Recorder recorder;
    {
        Ahead ahead(
            workers, [&](const std::string& key) { return recorder.Compute(key); }, Small);
        EXPECT_TRUE(ahead.Request(1, "wait1"));
        EXPECT_TRUE(ahead.Request(2, "wait2"));
        ahead.Clear();
        EXPECT_FALSE(ahead.HasRoom());
        EXPECT_FALSE(ahead.Request(3, "three"));
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            recorder.Release();
        });
        release.detach();
    }  // waits for both
    EXPECT_EQ(recorder.calls, 2);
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

TEST(OrderedPrefetchTest, DroppedResultsEndBeforeTheirOwnerDoes) {
    Workers workers(2);
    std::atomic<int> alive{0};
    {
        OrderedPrefetch<int, int, std::shared_ptr<SlowToEnd>> ahead(
            workers,
            [&alive](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return std::make_shared<SlowToEnd>(alive);
            },
            [](int) { return std::uint64_t(0); });
        EXPECT_TRUE(ahead.Request(1, 1));
        EXPECT_TRUE(ahead.Request(2, 2));
        ahead.Clear();  // while both are still being made
    }
    EXPECT_EQ(alive, 0);
}

// Items ahead hold their memory from the pool's budget until they are
// taken; one that does not fit beside them is made when its turn comes, in
// the caller's hands, however many threads there are.
class BudgetTest : public ::testing::Test {
protected:
    // Keys are "<bytes>" or "wait<bytes>"; the estimate reads the bytes.
    std::uint64_t Estimate(const std::string& key) {
        ++estimates;
        return std::stoull(key.substr(key.rfind('t') == std::string::npos ? 0 : key.rfind('t') + 1));
    }
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(done());
    }

    Workers workers{8, 100};
    Recorder recorder;
    std::atomic<int> estimates{0};
    Ahead ahead{workers, [this](const std::string& key) { return recorder.Compute(key); },
                [this](const std::string& key) { return Estimate(key); }};
};

TEST_F(BudgetTest, ItemsAheadStayWithinTheBudget) {
    MemoryBudget& budget = workers.AheadBudget();
    ASSERT_TRUE(ahead.Request(1, "60"));
    WaitFor([&] { return recorder.calls == 1; });
    EXPECT_EQ(budget.Held(), 60u);
    ASSERT_TRUE(ahead.Request(2, "60"));  // does not fit beside item 1
    WaitFor([&] { return estimates == 2; });
    ASSERT_TRUE(ahead.Request(3, "40"));
    WaitFor([&] { return recorder.calls == 2; });
    EXPECT_EQ(budget.Held(), 100u);
    ASSERT_TRUE(ahead.Request(4, "150"));  // larger than the whole budget
    WaitFor([&] { return estimates == 4; });

    EXPECT_NE(ahead.Take(1, "60").Thread, std::this_thread::get_id());
    EXPECT_EQ(budget.Held(), 40u);  // taken: in the caller's hands now
    EXPECT_EQ(ahead.Take(2, "60").Thread, std::this_thread::get_id());
    EXPECT_NE(ahead.Take(3, "40").Thread, std::this_thread::get_id());
    EXPECT_EQ(ahead.Take(4, "150").Thread, std::this_thread::get_id());
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_EQ(recorder.calls, 4);
}

// Dropped work still running holds its memory until it ends; dropped work
// that has ended holds nothing.
TEST_F(BudgetTest, DroppedWorkHoldsItsMemoryUntilItEnds) {
    MemoryBudget& budget = workers.AheadBudget();
    ASSERT_TRUE(ahead.Request(1, "wait70"));
    WaitFor([&] { return recorder.calls == 1; });
    ahead.Clear();
    EXPECT_EQ(budget.Held(), 70u);
    ASSERT_TRUE(ahead.Request(2, "50"));
    WaitFor([&] { return estimates == 2; });
    EXPECT_EQ(ahead.Take(2, "50").Thread, std::this_thread::get_id());
    recorder.Release();
    WaitFor([&] { return budget.Held() == 0; });
    ASSERT_TRUE(ahead.Request(3, "50"));
    WaitFor([&] { return recorder.calls == 3; });
    ahead.Clear();
    EXPECT_EQ(budget.Held(), 0u);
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
    ::setenv("QUORVALE_THREADS", "3", 1);
    EXPECT_EQ(Workers::ThreadsFromEnvironment(), 3);
    ::setenv("QUORVALE_THREADS", "1", 1);
    EXPECT_EQ(Workers::ThreadsFromEnvironment(), 1);
    for (const char* ignored : {"0", "-2", "many", ""}) {
        ::setenv("QUORVALE_THREADS", ignored, 1);
        EXPECT_EQ(Workers::ThreadsFromEnvironment(), int(std::max(1u, std::thread::hardware_concurrency()))) << ignored;
    }
    ::unsetenv("QUORVALE_THREADS");
}

TEST(FileWorkTest, AFileRewrittenOrReplacedIsNoLongerCurrent) {
    testing::TempFolder folder;
    const std::string path = folder.Path("a.jpg");
    const auto write = [&](const std::string& text) { testing::WriteWholeFile(path, text); };
    write("first");
    FileWork<std::string> work = MakeFileWork<std::string>(path, testing::ReadWholeFile);
    EXPECT_TRUE(work.Current(path));
    write("second, longer");
    EXPECT_FALSE(work.Current(path));
    EXPECT_EQ(std::move(work).Take(), "first");

    const FileWork<std::string> missing = MakeFileWork<std::string>(
        folder.Path("gone.jpg"), [](const std::string&) -> std::string { throw std::runtime_error("gone"); });
    EXPECT_FALSE(missing.Current(folder.Path("gone.jpg")));
    EXPECT_TRUE(missing.Error);
}

}  // namespace
}  // namespace quorvale
