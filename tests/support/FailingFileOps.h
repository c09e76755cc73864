#pragma once
// A writer back end that fails on purpose: writes stop once a byte budget is
// spent, as on a full disk; a flush, a close or a rename can fail as on a
// failing device. It records the calls it sees, so tests can check their
// order. Safe to call from several threads, as the conversion run's workers
// write previews ahead; set the failures when no write is under way.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "platform/FileWriter.h"

namespace quorvale::testing {

class FailingFileOps : public FileOps {
public:
    // When set, writes fail once this many bytes have been written in all.
    std::optional<std::size_t> failWriteAfterBytes;
    bool failSync = false;    // the first flush fails (EIO)
    bool failClose = false;   // closes fail (EIO), releasing the descriptor as Linux does
    bool failRename = false;  // renames fail (EIO)

    // "open file", "open folder", "write", "sync", "close", "rename"; runs of
    // writes are recorded once.
    std::vector<std::string> calls;

    int Open(const char* path, int flags, mode_t mode) override {
        const std::lock_guard lock(mutex_);
        Record((flags & O_DIRECTORY) != 0 ? "open folder" : "open file");
        return FileOps::Open(path, flags, mode);
    }

    ssize_t Write(int fd, const void* data, std::size_t size) override {
        const std::lock_guard lock(mutex_);
        Record("write");
        if (!failWriteAfterBytes) return FileOps::Write(fd, data, size);
        if (written_ >= *failWriteAfterBytes) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = FileOps::Write(fd, data, std::min(size, *failWriteAfterBytes - written_));
        if (n > 0) written_ += std::size_t(n);
        return n;
    }

    int Sync(int fd) override {
        const std::lock_guard lock(mutex_);
        Record("sync");
        if (failSync) return Fail();
        return FileOps::Sync(fd);
    }

    int Close(int fd) override {
        const std::lock_guard lock(mutex_);
        Record("close");
        const int result = FileOps::Close(fd);
        return failClose ? Fail() : result;
    }

    int Rename(const char* from, const char* to) override {
        const std::lock_guard lock(mutex_);
        Record("rename");
        if (failRename) return Fail();
        return FileOps::Rename(from, to);
    }

private:
    void Record(const std::string& call) {
        if (call == "write" && !calls.empty() && calls.back() == "write") return;
        calls.push_back(call);
    }
    static int Fail() {
        errno = EIO;
        return -1;
    }

    std::mutex mutex_;
    std::size_t written_ = 0;
};

}  // namespace quorvale::testing
