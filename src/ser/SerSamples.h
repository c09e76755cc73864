#pragma once
// The samples of one frame as the frame decoder and the thumbnails read them:
// in pieces, zero where the file ends, 16-bit words in this machine's byte
// order.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/VectorClones.h"
#include "ser/SerHeader.h"

namespace quorvale {

// Frames are read in bands of whole rows of about this size: small enough to
// stay in the processor's second-level cache between the read and the work
// on them, large enough that system calls cost little. (Measured on the
// thumbnails: 64 KiB costs a tenth more, 256 KiB twice as much.)
inline constexpr std::size_t kSerBandBytes = 128 * 1024;

class SerFrameBytes {
public:
    // Frame `index` (from 0) of the capture open as `file`. A frame that
    // starts past 2^63 bytes reads as all zeros.
    SerFrameBytes(ReadOnlyFile& file, const SerHeader& header, std::int64_t index);

    // Reads `count` bytes of the frame from its byte `offset`, which is a
    // whole number of samples, into `buffer`. Bytes past the end of the file
    // are 0; 16-bit samples come in this machine's byte order, whichever the
    // file has. Returns the bytes the file held.
    std::size_t Read(unsigned char* buffer, std::uint64_t offset, std::size_t count);

    // Where the file's data for the frame ends, as far as the reads so far
    // have seen: bytes of the frame from here on are missing.
    std::uint64_t End() const { return end_; }

private:
    ReadOnlyFile& file_;
    std::uint64_t start_ = 0;
    bool missing_ = false;  // the frame lies past where a file can reach
    int sampleBytes_ = 1;
    bool swap_ = false;
    std::uint64_t end_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace quorvale
