#pragma once
// Replaces the program's operator new and delete with ones that count the
// bytes held, so that a test or a benchmark can tell the most memory a piece
// of work held at once, and that can fail on purpose. Include it in exactly one file of a program: the
// replacements are that program's own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>

namespace quorvale::testing {

inline std::atomic<std::int64_t> gBytesHeld{0}, gPeakBytesHeld{0};

// Allocations left on this thread before one fails with std::bad_alloc;
// negative: none fails. For tests that run a job out of memory at each step.
inline thread_local std::int64_t gAllocationsBeforeFailure = -1;

// The most memory `work` held at once beyond what was held before it.
inline std::int64_t PeakBytesOf(const std::function<void()>& work) {
    const std::int64_t before = gBytesHeld.load();
    gPeakBytesHeld = before;
    work();
    return gPeakBytesHeld.load() - before;
}

}  // namespace quorvale::testing

// The size is kept in front of the block so that delete can count it. Not
// inlined: GCC would then see the header's offset from a block it did not
// allocate and warn of bounds that are not crossed.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (std::int64_t& left = quorvale::testing::gAllocationsBeforeFailure; left >= 0 && left-- == 0)
        throw std::bad_alloc();
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    using quorvale::testing::gBytesHeld, quorvale::testing::gPeakBytesHeld;
    const std::int64_t held = gBytesHeld += std::int64_t(size);
    std::int64_t peak = gPeakBytesHeld.load();
    while (held > peak && !gPeakBytesHeld.compare_exchange_weak(peak, held)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    quorvale::testing::gBytesHeld -= std::int64_t(*block);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

// The standard library asks for its temporary buffers (std::stable_sort's)
// without exceptions; a sanitizer's own version of these would hand over
// blocks that the delete above cannot count.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
