#include "platform/FileWriter.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvale {
namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path, int err) {
    throw std::runtime_error("Cannot create file \"" + path + "\". " + SystemErrorText(err));
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
int FileOps::Sync(int fd) {
    return ::fsync(fd);
}
int FileOps::Close(int fd) {
    return ::close(fd);
}
int FileOps::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

FileOps& SystemFileOps() {
    static FileOps ops;
    return ops;
}

AtomicFile::AtomicFile(std::string targetPath, FileOps& ops) : ops_(ops), target_(std::move(targetPath)) {
    const auto slash = target_.rfind('/');
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (name.empty()) ThrowCannotCreate(target_, EISDIR);
    // The target itself must be creatable; a folder of that name is not.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowCannotCreate(target_, EISDIR);

    std::string pattern = FolderOf(target_) + "/" + std::string(kTempFilePrefix) + "XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) ThrowCannotCreate(target_, errno);
    temp_ = std::move(pattern);
    // mkstemp creates 0600; give the file the permissions a plain create would.
    ::fchmod(fd_, 0666 & ~CurrentUmask());
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) throw std::runtime_error("Stream write error");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ops_.Write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("Stream write error");
        p += n;
        size -= std::size_t(n);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) throw std::runtime_error("Stream write error");
    const int fd = fd_;
    fd_ = -1;
    if (ops_.Close(fd) != 0) throw std::runtime_error("Stream write error");
    if (ops_.Rename(temp_.c_str(), target_.c_str()) != 0) ThrowCannotCreate(target_, errno);
    temp_.clear();
}

void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops) {
    AtomicFile file(targetPath, ops);
    file.Write(bytes);
    file.Commit();
}

}  // namespace quorvale
