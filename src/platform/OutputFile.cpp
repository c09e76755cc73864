#include "platform/OutputFile.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace quorvale {
namespace {

bool IsEmptyRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

// Writes everything to `fd`; false when a write or the sync fails.
bool WriteAll(int fd, std::string_view bytes, FileOps& ops) {
    while (!bytes.empty()) {
        const ssize_t n = ops.Write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return ops.Sync(fd) == 0;
}

}  // namespace

void WriteOutputFile(const std::string& path, std::string_view bytes, FileOps& ops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !IsEmptyRegularFile(st)) return WriteFileAtomically(path, bytes, ops);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot create file \"" + path + "\". " + SystemErrorText(errno));
    // It may have changed since the look above; the descriptor tells for sure.
    if (::fstat(fd, &st) != 0 || !IsEmptyRegularFile(st)) {
        ::close(fd);
        return WriteFileAtomically(path, bytes, ops);
    }
    if (!WriteAll(fd, bytes, ops)) {
        const int ignored = ::ftruncate(fd, 0);
        static_cast<void>(ignored);
        ops.Close(fd);
        throw std::runtime_error("Stream write error");
    }
    // A failed close can mean lost data, as AtomicFile treats it.
    if (ops.Close(fd) != 0) {
        const int ignored = ::truncate(path.c_str(), 0);
        static_cast<void>(ignored);
        throw std::runtime_error("Stream write error");
    }
}

}  // namespace quorvale
