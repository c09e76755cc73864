#pragma once
// A writer back end that fails on purpose: writes stop once a byte budget is
// spent, as on a full disk.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>

#include "platform/FileWriter.h"

namespace quorvale::testing {

class FailingFileOps : public FileOps {
public:
    // When set, writes fail once this many bytes have been written in all.
    std::optional<std::size_t> failWriteAfterBytes;

    ssize_t Write(int fd, const void* data, std::size_t size) override {
        if (!failWriteAfterBytes) return FileOps::Write(fd, data, size);
        if (written_ >= *failWriteAfterBytes) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = FileOps::Write(fd, data, std::min(size, *failWriteAfterBytes - written_));
        if (n > 0) written_ += std::size_t(n);
        return n;
    }

private:
    std::size_t written_ = 0;
};

}  // namespace quorvale::testing
