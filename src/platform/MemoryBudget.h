#pragma once
// The memory that work done ahead may hold, in all: the next previews, GIF
// frames, image sizes and playback frames that the workers make before their
// turn. What a job holds for the item in its hands is not counted; an item
// that would not fit the budget beside what is held already is simply not
// made ahead but when its turn comes, so however many threads there are, a
// job holds at most one item larger than the budget at a time.

#include <atomic>
#include <cstdint>

namespace quorvale {

class MemoryBudget {
public:
    // 512 MiB, or an eighth of the machine's memory when that is less.
    static std::uint64_t ForThisMachine();

    explicit MemoryBudget(std::uint64_t bytes) : limit_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t Limit() const { return limit_; }
    std::uint64_t Held() const { return held_.load(); }

    // Bytes held until released (or destroyed); empty when nothing is held.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { Release(); }
        void Release() noexcept;
        explicit operator bool() const { return budget_ != nullptr; }

    private:
        friend class MemoryBudget;
        Hold(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Holds `bytes` when they fit beside what is held already; otherwise
    // returns an empty hold and holds nothing.
    Hold TryHold(std::uint64_t bytes);

private:
    std::uint64_t limit_;
    std::atomic<std::uint64_t> held_{0};
};

}  // namespace quorvale
