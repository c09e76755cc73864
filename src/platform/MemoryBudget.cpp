/*
 * Keeps one atomic total of held bytes: TryHold adds to it, and the Hold it returns subtracts the
 * same amount once, however often it is moved.
 */
#include "platform/MemoryBudget.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace quorvale {

std::uint64_t MemoryBudget::ForThisMachine() {
    constexpr std::uint64_t kMost = std::uint64_t(512) << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for what it cannot tell; the cap then stands alone.
    if (pages <= 0 || pageSize <= 0) return kMost;
    return std::min(kMost, std::uint64_t(pages) * std::uint64_t(pageSize) / 8);
}

MemoryBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Hold& MemoryBudget::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void MemoryBudget::Hold::Release() noexcept {
    if (budget_) budget_->held_.fetch_sub(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

MemoryBudget::Hold MemoryBudget::TryHold(std::uint64_t bytes) {
    std::uint64_t held = held_.load();
    do {
        // Testing bytes first keeps the subtraction from wrapping: with limit 100, held 70 and
        // bytes 40, 70 > 60 refuses.
        if (bytes > limit_ || held > limit_ - bytes) return Hold();
    } while (!held_.compare_exchange_weak(held, held + bytes));
    // Zero bytes still make a non-empty hold.
    return Hold(this, bytes);
}

}  // namespace quorvale
