#include "platform/OutputFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace quorvale {
namespace {

bool IsEmptyRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

// Writes everything to `fd`; the error number when a write or the sync
// fails, else 0.
int WriteAll(int fd, std::string_view bytes, FileOps& ops) {
    while (!bytes.empty()) {
        const ssize_t n = ops.Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes.remove_prefix(std::size_t(n));
    }
    return ops.Sync(fd) == 0 ? 0 : errno;
}

[[noreturn]] void ThrowCannotWrite(const std::string& path, int error) {
    throw FileWriteError(FileWriteError::Step::Write, path, SystemErrorText(error));
}

}  // namespace

void WriteOutputFile(const std::string& path, std::string_view bytes, FileOps& ops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !IsEmptyRegularFile(st)) return WriteFileAtomically(path, bytes, ops);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw FileWriteError(FileWriteError::Step::Create, path, SystemErrorText(errno));
    // It may have changed since the look above; the descriptor tells for sure.
    if (::fstat(fd, &st) != 0 || !IsEmptyRegularFile(st)) {
        ::close(fd);
        return WriteFileAtomically(path, bytes, ops);
    }
    if (const int error = WriteAll(fd, bytes, ops); error != 0) {
        const int ignored = ::ftruncate(fd, 0);
        static_cast<void>(ignored);
        ops.Close(fd);
        ThrowCannotWrite(path, error);
    }
    // A failed close can mean lost data, as AtomicFile treats it.
    if (ops.Close(fd) != 0) {
        const int error = errno;
        const int ignored = ::truncate(path.c_str(), 0);
        static_cast<void>(ignored);
        ThrowCannotWrite(path, error);
    }
}

}  // namespace quorvale
