/*
 * Keeps an unnamed file open for as long as the object lives; Append adds to its end and CopyTo
 * reads ranges back. Both pass explicit offsets, so the descriptor's own position plays no part,
 * and size_ alone says where the next bytes go.
 */
#include "platform/ScratchFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/TemporaryFiles.h"

namespace quorvale {

std::string ScratchFile::TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? std::string(dir) : std::string("/tmp");
}

ScratchFile::ScratchFile(std::string folder) : folder_(std::move(folder)) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // No unnamed files here: a name that says whose it is (so that one
        // left by a process killed in between is cleared), gone again at once.
        std::string name = JoinPath(folder_, TemporaryNamePrefix() + "XXXXXX");
        // mkostemp writes the chosen letters over the X's in `name`, so the unlink below removes
        // the real file.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) throw FileWriteError(FileWriteError::Step::Create, folder_, SystemErrorText(errno));
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t ScratchFile::Append(std::string_view bytes) {
    const std::uint64_t at = size_;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, because ftruncate may change errno. A write of zero bytes sets no
            // errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            // Bytes past the old end are no part of the file.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(at));
            throw FileWriteError(FileWriteError::Step::Write, folder_, SystemErrorText(error));
        }
        done += std::size_t(n);
    }
    // Moves only after everything is written: with 100 bytes held, appending 50 returns 100 and
    // leaves size_ at 150.
    size_ += bytes.size();
    return at;
}

void ScratchFile::CopyTo(AtomicFile& out, std::uint64_t offset, std::uint64_t size) const {
    constexpr std::size_t kPiece = 256 * 1024;
    std::vector<char> piece(std::size_t(std::min<std::uint64_t>(size, kPiece)));
    while (size > 0) {
        // A 600 KiB range is read as 256, 256 and 88 KiB; shorter reads just take more rounds.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(size, piece.size()));
        const ssize_t n = ::pread(fd_, piece.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw FileWriteError(FileWriteError::Step::Write, out.TargetPath(),
                                 n < 0 ? SystemErrorText(errno) : std::string("the scratch file is short"));
        out.Write(piece.data(), std::size_t(n));
        offset += std::uint64_t(n);
        size -= std::uint64_t(n);
    }
}

}  // namespace quorvale
