#include "platform/FileWriter.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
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

// Six letters or digits, as mkstemp uses; mkstemp itself would create the
// file 0600, and giving it the umask's mode afterwards would mean reading the
// umask, which only umask() can do, changing it for every thread meanwhile.
std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kAlphabet[pick(source)];
    return suffix;
}

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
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

namespace {

// The target as it stands: refused, as opening it for writing would be, when
// it is a folder or a file the user may not write; otherwise its permissions
// when it exists (0 when it does not).
unsigned CheckTarget(const std::string& target) {
    if (ExtractFileName(target).empty()) ThrowCannotCreate(target, EISDIR);
    // The target itself must be creatable; a folder of that name is not, and
    // neither is a file the user may not write: renaming over it would
    // replace it behind its permissions.
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) ThrowCannotCreate(target, EISDIR);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowCannotCreate(target, errno);
    // Never 0 for an existing file: the file type bits come along.
    return unsigned(st.st_mode);
}

}  // namespace

AtomicFile::AtomicFile(std::string targetPath, FileOps& ops) : ops_(ops), target_(std::move(targetPath)) {
    const unsigned existing = CheckTarget(target_);
    const std::string prefix = FolderOf(target_) + "/" + std::string(kTempFilePrefix);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string candidate = prefix + RandomSuffix();
        fd_ = ops_.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            temp_ = std::move(candidate);
        else if (errno != EEXIST)
            ThrowCannotCreate(target_, errno);
    }
    if (fd_ < 0) ThrowCannotCreate(target_, EEXIST);
    KeepMode(existing);
}

// A replaced file keeps its permissions (not set-id bits: new contents do
// not inherit privileges). Where the file system has none, nothing is lost.
void AtomicFile::KeepMode(unsigned existing) {
    if (existing == 0 || existing == keptMode_) return;
    (void)::fchmod(fd_, existing & 0777);
    keptMode_ = existing;
    synced_ = false;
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
        synced_ = false;
    }
}

void AtomicFile::Sync() {
    if (fd_ < 0) throw std::runtime_error("Stream write error");
    int synced;
    do synced = ops_.Sync(fd_);
    while (synced != 0 && errno == EINTR);
    if (synced != 0) throw std::runtime_error("Stream write error");
    synced_ = true;
}

void AtomicFile::Commit() {
    if (fd_ < 0) throw std::runtime_error("Stream write error");
    KeepMode(CheckTarget(target_));
    // On disk before the rename, so the name never points at data a power
    // cut could still lose.
    if (!synced_) Sync();
    const int fd = fd_;
    fd_ = -1;
    if (ops_.Close(fd) != 0) throw std::runtime_error("Stream write error");
    if (ops_.Rename(temp_.c_str(), target_.c_str()) != 0) ThrowCannotCreate(target_, errno);
    temp_.clear();
    // Makes the rename itself durable. Without it a power cut may bring back
    // the old file, which is whole too, so a folder that cannot be flushed
    // (some file systems refuse) is no error.
    const int folder = ops_.Open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder >= 0) {
        (void)ops_.Sync(folder);
        (void)ops_.Close(folder);
    }
}

void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops) {
    AtomicFile file(targetPath, ops);
    file.Write(bytes);
    file.Commit();
}

}  // namespace quorvale
