#pragma once
// A file of the program's own, for what a long job keeps out of memory (a
// watched night's log lines and report cards) and reads back in pieces. It
// lies in the system's temporary folder ($TMPDIR, else /tmp), as sort(1)
// keeps its own, and not beside the captures: a file held open there would
// keep their disk from being unmounted, and the kernel from telling when
// the folder goes. It has no name where the file system allows it
// (O_TMPFILE), else a hidden name removed at once: either way nothing is
// left behind, even by a process killed outright.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileWriter.h"

namespace quorvale {

class ScratchFile {
public:
    // In `folder`, or the system's temporary folder. Throws FileWriteError
    // (the folder's path, the system's reason) when no file can be made.
    explicit ScratchFile(std::string folder = TemporaryFolder());
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Appends `bytes` and returns where they start. A failed write throws
    // FileWriteError and leaves the file as it was.
    std::uint64_t Append(std::string_view bytes);
    std::uint64_t Size() const { return size_; }
    // Writes `size` bytes from `offset` to `out`, a piece at a time.
    void CopyTo(AtomicFile& out, std::uint64_t offset, std::uint64_t size) const;

    // $TMPDIR when it is set and not empty, else /tmp.
    static std::string TemporaryFolder();

private:
    std::string folder_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace quorvale
