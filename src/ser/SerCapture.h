#pragma once
// One SER capture opened for reading its frames and time stamps.
//
// Opening checks that the file is a SER capture (SerHeaderProblem); after
// that every call reads only what it is asked for. The object holds the open
// file and nothing else that changes: its const members may be called from
// several threads at once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/FileSystem.h"
#include "ser/SerFrameDecoder.h"
#include "ser/SerHeader.h"

namespace quorvale {

class SerCapture {
public:
    // Throws std::runtime_error when the file cannot be opened or read (the
    // messages of ReadOnlyFile) or is no SER capture: "<path>: " and the
    // reason SerHeaderProblem gives.
    explicit SerCapture(const std::string& path);

    const std::string& Path() const { return path_; }
    const SerHeader& Header() const { return header_; }
    std::int64_t FileSize() const { return size_; }

    // Whole frames the file holds, at most the declared count.
    std::int64_t FramesPresent() const { return framesPresent_; }
    // The file holds fewer whole frames than its header declares.
    bool CutShort() const { return framesPresent_ < header_.FrameCount; }

    // The file holds a whole trailer: one time stamp per declared frame (and
    // at least one frame is declared).
    bool HasTimestamps() const { return hasTimestamps_; }
    // The time stamps of frames [first, first + count) clipped to the
    // declared frames, as 100-ns counts since 0001-01-01 UTC; empty without
    // a trailer. Reads only those.
    std::vector<std::int64_t> Timestamps(std::int64_t first, std::int64_t count) const;

    // Frame `index` (from 0) as SerFrameDecoder.h describes. Any index below
    // the declared frame count may be asked for (frame 0 also when none is
    // declared); a frame the file does not hold, or holds in part, is black
    // where its samples are missing. Another index throws std::out_of_range
    // "<path>: there is no frame <index + 1> (it declares <count>)".
    FrameImage DecodeFrame(std::int64_t index, const FrameDecodeOptions& options = {}) const;
    void DecodeFrame(std::int64_t index, const FrameDecodeOptions& options, TBitmap32& bitmap) const;

private:
    void CheckIndex(std::int64_t index) const;

    std::string path_;
    mutable ReadOnlyFile file_;  // pread only: no position to share
    SerHeader header_;
    std::int64_t size_ = 0;
    std::int64_t framesPresent_ = 0;
    bool hasTimestamps_ = false;
};

}  // namespace quorvale
