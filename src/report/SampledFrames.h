#pragma once
// The frames a report reads of a capture, and what it makes of each on the
// workers: the measures of a sampled frame, or the picture of a frame. A
// capture's file is opened once for all of them, and the time stamps of the
// sampled frames are read through it too.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "report/CellLuminance.h"
#include "report/FrameMeasures.h"
#include "report/FramePool.h"
#include "report/ReportPage.h"
#include "ser/SerFrameDecoder.h"
#include "ser/SerHeader.h"

namespace quorvale {

// A capture's file as its frames are read: opened when the first is, and
// shared by every thread that reads them (each read says where, so they share
// no position). It is opened anew only when the path names another file than
// the one open (a new device or inode): a capture replaced since is read
// from its new file, never from a descriptor still open on the old one.
class CaptureSource {
public:
    // `header`: the capture's, as listed; frames are read by it.
    CaptureSource(std::string path, const SerHeader& header) : path_(std::move(path)), header_(header) {}
    CaptureSource(const CaptureSource&) = delete;
    CaptureSource& operator=(const CaptureSource&) = delete;

    const std::string& Path() const { return path_; }
    const SerHeader& Header() const { return header_; }

    // The file the path names now, open. Throws ReadOnlyFile's errors, and
    // "<path>: " and SerHeaderProblem's reason when it is no capture now.
    std::shared_ptr<ReadOnlyFile> Open() const;

private:
    std::string path_;
    SerHeader header_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<ReadOnlyFile> file_;
    // The device and inode the path named before and after `file_` was
    // opened; nothing when they differed (it is opened anew next time).
    mutable std::optional<std::pair<unsigned long long, unsigned long long>> opened_;
};

// One frame to read: measured, or made a picture.
struct FrameItem {
    std::shared_ptr<const CaptureSource> Capture;
    std::int64_t Frame = 0;  // from 0
    bool Picture = false;
    bool operator==(const FrameItem&) const = default;
};

struct FrameResult {
    // The file did not hold the whole frame when it was read (it was cut
    // short since it was listed): no measures, no picture.
    bool Missing = false;
    FrameMeasures Measures;  // of a measure: positions in the frame's pixels
    ReportPicture Picture;   // of a picture, without its caption
};

// Makes frame items, on any thread, reusing the memory of the frames and
// cells it decoded before.
class SampledFrames {
public:
    FrameResult Make(const FrameItem& item);

    // What making an item holds at most: the frame decoded, for a picture,
    // or its luminance in cells of at least 2 x 2 pixels, for a measure; the
    // results themselves are small.
    static std::uint64_t Estimate(const FrameItem& item);

private:
    FramePool<FrameImage> pictures_;
    FramePool<CellPlane> cells_;
};

// The whole frames a capture of `header` holds in a file of `size` bytes, at
// most the declared count.
std::int64_t FramesHeld(const SerHeader& header, std::int64_t size);

// The seconds from frame 1's time stamp to that of each of `frames` (from 0,
// below the declared count), read from the trailer of the capture open as
// `file`: a few bytes each, however long the trailer. Empty when the file
// holds no whole trailer; none for a span that does not fit (SerTime.h).
std::vector<std::optional<double>> SampleTimes(ReadOnlyFile& file, const SerHeader& header,
                                               std::span<const std::int64_t> frames);

}  // namespace quorvale
