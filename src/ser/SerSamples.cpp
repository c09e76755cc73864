#include "ser/SerSamples.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvale {
namespace {

QUORVALE_VECTOR_CLONES
void SwapWords(unsigned char* bytes, std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

}  // namespace

SerFrameBytes::SerFrameBytes(ReadOnlyFile& file, const SerHeader& header, std::int64_t index) : file_(file) {
    const auto start = header.FrameOffset(index);
    missing_ = !start;
    start_ = start.value_or(0);
    if (missing_) end_ = 0;
    sampleBytes_ = header.BytesPerSample();
    swap_ = sampleBytes_ == 2 && header.BigEndian() != (std::endian::native == std::endian::big);
}

std::size_t SerFrameBytes::Read(unsigned char* buffer, std::uint64_t offset, std::size_t count) {
    std::size_t got = 0;
    // Past the end once is past the end for the rest of the frame.
    if (!missing_ && offset < end_) {
        constexpr auto kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
        if (offset <= kLimit - start_ && count <= kLimit - start_ - offset)
            got = file_.ReadAt(buffer, count, std::int64_t(start_ + offset));
    }
    if (got < count) {
        // A word cut in half is a missing sample too.
        if (got % std::size_t(sampleBytes_) != 0) --got;
        std::memset(buffer + got, 0, count - got);
        end_ = std::min(end_, offset + got);
    }
    if (swap_) SwapWords(buffer, got / 2);
    return got;
}

}  // namespace quorvale
