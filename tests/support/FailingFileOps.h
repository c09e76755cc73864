#pragma once
// A writer back end that fails on purpose: writes stop once a byte budget is
// spent, as on a full disk; a flush, a close or a rename can fail as on a
// failing device; and it can play a file system without unnamed temporary
// files, without renaming that never replaces, or a name on another file
// system. It records the calls it sees, so tests can check their order.
// Safe to call from several threads, as the conversion run's workers write
// previews ahead; set the failures when no write is under way.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

#include "platform/FileWriter.h"

namespace quorvale::testing {

class FailingFileOps : public FileOps {
public:
    // When set, writes fail (ENOSPC) once this many bytes have been written in all.
    std::optional<std::size_t> failWriteAfterBytes;
    bool failSync = false;    // the first flush fails (EIO)
    bool failClose = false;   // closes fail (EIO), releasing the descriptor as Linux does
    bool failRename = false;  // renames fail (EIO)
    // Errors the file system gives: for every unnamed temporary file (as on
    // one without them, EOPNOTSUPP); for the next renaming without replacing
    // (EINVAL where it is not offered) and the next link (EXDEV for a name
    // on another file system).
    std::optional<int> unnamedError, noReplaceError, linkError;
    // The error of every request to set disk space aside (EOPNOTSUPP where
    // a file system has no such thing, ENOSPC on a full disk).
    std::optional<int> allocateError;

    // "open file", "open folder", "write", "write at", "sync", "close",
    // "rename", "rename new", "link", "allocate"; runs of writes are
    // recorded once.
    std::vector<std::string> calls;

    int Open(int folder, const char* path, int flags, mode_t mode) override {
        const std::lock_guard lock(mutex_);
        const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
        Record(unnamed || (flags & O_DIRECTORY) == 0 ? "open file" : "open folder");
        if (unnamed && unnamedError) return Fail(*unnamedError);
        return FileOps::Open(folder, path, flags, mode);
    }

    ssize_t Write(int fd, const void* data, std::size_t size) override {
        const std::lock_guard lock(mutex_);
        Record("write");
        if (!failWriteAfterBytes) return FileOps::Write(fd, data, size);
        if (written_ >= *failWriteAfterBytes) return Fail(ENOSPC);
        const ssize_t n = FileOps::Write(fd, data, std::min(size, *failWriteAfterBytes - written_));
        if (n > 0) written_ += std::size_t(n);
        return n;
    }

    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        const std::lock_guard lock(mutex_);
        Record("write at");
        return FileOps::WriteAt(fd, data, size, offset);
    }

    int Sync(int fd) override {
        const std::lock_guard lock(mutex_);
        Record("sync");
        if (failSync) return Fail(EIO);
        return FileOps::Sync(fd);
    }

    int Close(int fd) override {
        const std::lock_guard lock(mutex_);
        Record("close");
        const int result = FileOps::Close(fd);
        return failClose ? Fail(EIO) : result;
    }

    int Rename(int fromFolder, const char* from, int toFolder, const char* to) override {
        const std::lock_guard lock(mutex_);
        Record("rename");
        if (failRename) return Fail(EIO);
        return FileOps::Rename(fromFolder, from, toFolder, to);
    }

    int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) override {
        const std::lock_guard lock(mutex_);
        Record("rename new");
        if (noReplaceError) return Fail(*std::exchange(noReplaceError, std::nullopt));
        return FileOps::RenameNoReplace(fromFolder, from, toFolder, to);
    }

    int Link(int fd, int toFolder, const char* to) override {
        const std::lock_guard lock(mutex_);
        Record("link");
        if (linkError) return Fail(*std::exchange(linkError, std::nullopt));
        return FileOps::Link(fd, toFolder, to);
    }

    int Allocate(int fd, std::uint64_t size) override {
        const std::lock_guard lock(mutex_);
        Record("allocate");
        if (allocateError) return Fail(*allocateError);
        return FileOps::Allocate(fd, size);
    }

private:
    void Record(const std::string& call) {
        if (call == "write" && !calls.empty() && calls.back() == "write") return;
        calls.push_back(call);
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }

    std::mutex mutex_;
    std::size_t written_ = 0;
};

}  // namespace quorvale::testing
