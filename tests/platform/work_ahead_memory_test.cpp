// A job on the walk of work done ahead that runs out of memory, at each of
// its allocations in turn, ends with the error: it never waits for work that
// was counted but never started, and holds nothing afterwards.

#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/CountingAllocator.h"
#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/WorkAhead.h"

namespace quorvale {
namespace {

TEST(WorkAheadOutOfMemory, EveryAllocationThatFailsEndsTheJobWithTheError) {
    testing::TempFolder folder;
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f"};
    for (const std::string& name : names) folder.Write(name, name + name);
    Workers workers(4, 1 << 20);
    const AheadItems<std::string, std::string> items{
        [&folder](const std::string& name) { return testing::ReadWholeFile(folder.Path(name)); },
        [](const std::string&) { return std::uint64_t(1000); },
        [&folder](const std::string& name) { return folder.Path(name); }};
    const auto keyOf = [&names](std::size_t i) -> std::optional<std::string> {
        if (i >= names.size()) return std::nullopt;
        return names[i];
    };

    // The scheduler's threads start with the pool's first task, once, in
    // the library: started here, every step below is the walk's own.
    workers.ForEach(8, [](std::size_t) {});

    int failures = 0;
    for (std::int64_t step = 0;; ++step) {
        std::vector<std::string> made;
        made.reserve(names.size());
        bool failed = false;
        testing::gAllocationsBeforeFailure = step;
        try {
            WorkAhead<std::string, std::string> ahead(workers, items);
            for (std::size_t i = 0; i < names.size(); ++i) {
                ahead.TopUp(i + 1, names.size(), keyOf);
                made.push_back(ahead.Take(i, names[i]));
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        const bool reached = testing::gAllocationsBeforeFailure < 0;
        testing::gAllocationsBeforeFailure = -1;

        ASSERT_EQ(failed, reached) << "at allocation " << step;
        EXPECT_EQ(workers.AheadBudget().Held(), 0u) << "at allocation " << step;
        ASSERT_TRUE(workers.Parallel()) << "at allocation " << step;
        if (!failed) {
            ASSERT_EQ(made.size(), names.size());
            for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(made[i], names[i] + names[i]);
            break;
        }
        ++failures;
    }
    // The job allocates on this thread in every step of the walk.
    EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace quorvale
