#pragma once
// The best frames of a capture as a new SER file: every whole frame read
// and judged (FrameJudge.h), the frames chosen and cut (FrameSelection.h),
// and the kept frames' windows copied, sample bytes as stored, into a new
// file beside the others (SerWriter.h). The capture is opened read-only and
// never changed.
//
// Frames are measured, and later copied, on the workers through the one
// walk for work done ahead (WorkAhead.h), each holding from the pool's
// budget what it takes; results are taken in frame order, so what is chosen
// and written is the same with any number of threads. Memory is a frame's
// cells per thread, a few small facts per frame, and the windows ahead.

#include <cstdint>
#include <string>
#include <vector>

#include "best/FrameJudge.h"
#include "best/FrameSelection.h"
#include "platform/FileWriter.h"
#include "platform/Workers.h"
#include "ser/SerHeader.h"

namespace quorvale {

// The most frames one capture may have for `best`: their facts and verdicts
// take 44 bytes each, 185 MB at this count, where a capture of as many
// frames of 320 x 240 pixels holds 320 GB; a header that claims more of
// tiny frames is refused rather than given memory without bound.
inline constexpr std::int64_t kMaxBestFrames = std::int64_t(1) << 22;

// What `best` found in one capture and what it wrote.
struct BestCapture {
    std::string Path;
    // Why no file was written, the path first; empty when one was.
    std::string Error;
    bool Ok() const { return Error.empty(); }
    std::string Output;  // the file written

    SerHeader Header;                // when the file is a capture
    std::int64_t FramesPresent = 0;  // whole frames
    std::int64_t BytesIn = 0;        // the capture's size
    std::uint64_t BytesOut = 0;      // the new file's
    std::vector<FrameFacts> Facts;   // of every whole frame
    Selection Chosen;                // verdicts on those and on a frame cut short after them
};

class BestHooks {
public:
    virtual ~BestHooks() = default;
    // As the frames are measured (before each run of frames of about 4 MB):
    // `done` of the capture's `total` whole frames are.
    virtual void Progress(std::int64_t done, std::int64_t total) = 0;
    // The folder the new file goes into, asked once the frames are chosen,
    // just before it is begun (the front end may make it then).
    virtual std::string OutputFolder() = 0;
};

// The best frames of the capture at `path` as a new SER file in
// hooks.OutputFolder() under the capture's own name, or the first free name
// of its series (NAME[1].ser, ...). Everything wrong with this capture ends
// up in Error, in the program's style: no capture ("<path>: not a SER file
// ..."), no whole frame, too many frames, no frame passing the checks (the
// counts of each reason), a failed read, a file that changed while it was
// read, a file that could not be written ("<new file>: cannot write: No
// space left on device"); no file is left then. Only exhausted memory
// throws.
BestCapture MakeBest(const std::string& path, const SelectionRules& rules, Workers& workers, BestHooks& hooks,
                     FileOps& files = SystemFileOps());

}  // namespace quorvale
