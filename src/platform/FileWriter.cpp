#include "platform/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace quorvale {
namespace {

std::string MessageOf(FileWriteError::Step step, const std::string& path, const std::string& reason) {
    if (step == FileWriteError::Step::Write) return "Stream write error";
    return "Cannot create file \"" + path + "\". " + reason;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, int err) {
    throw FileWriteError(FileWriteError::Step::Create, path, SystemErrorText(err));
}
[[noreturn]] void ThrowCannotCreate(const std::string& path, std::string reason) {
    throw FileWriteError(FileWriteError::Step::Create, path, std::move(reason));
}
[[noreturn]] void ThrowCannotWrite(const std::string& path, int err) {
    throw FileWriteError(FileWriteError::Step::Write, path, SystemErrorText(err));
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

constexpr int kTempNameAttempts = 100;

// What may be replaced: nothing, a regular file the user may write, or a
// symbolic link (the link itself). Returns the mode of a regular file, which
// the new one keeps.
std::optional<mode_t> CheckReplaceable(const std::string& path) {
    struct stat st {};
    // Nothing there, or a path the temporary file's creation will refuse
    // with the same reason.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) ThrowCannotCreate(path, EISDIR);
    // A device, FIFO or socket is no file of ours to replace; writing
    // through one would block or send the bytes elsewhere.
    if (!S_ISREG(st.st_mode)) ThrowCannotCreate(path, "Not a regular file");
    // Renaming over a file the user may not write would replace it behind
    // its permissions.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) ThrowCannotCreate(path, errno);
    return st.st_mode;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file systems and kernels that have no unnamed temporary files say so
// with one of these; the folder itself is fine then.
bool UnnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Renaming without replacing is not offered (some network file systems).
bool NoReplaceUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Closes the descriptor it holds when it goes.
struct OwnedDescriptor {
    int Fd = -1;
    ~OwnedDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
};

template <class Call>
int RetryOnInterrupt(Call call) {
    int result;
    do result = call();
    while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

FileWriteError::FileWriteError(Step step, std::string path, std::string reason)
    : std::runtime_error(MessageOf(step, path, reason)),
      step_(step),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

int FileOps::Open(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}
ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
ssize_t FileOps::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileOps::Sync(int fd) {
    return ::fsync(fd);
}
int FileOps::Close(int fd) {
    return ::close(fd);
}
int FileOps::Rename(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat(fromFolder, from, toFolder, to);
}
int FileOps::RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}
int FileOps::Link(int fd, int toFolder, const char* to) {
    // As open(2) shows for O_TMPFILE: linking the descriptor's own entry
    // needs no privilege, unlike AT_EMPTY_PATH.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), toFolder, to, AT_SYMLINK_FOLLOW);
}

int FileOps::Allocate(int fd, std::uint64_t size) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
}

FileOps& SystemFileOps() {
    static FileOps ops;
    return ops;
}

AtomicFile::AtomicFile(std::string targetPath, FileOps& ops)
    : ops_(ops), target_(std::move(targetPath)), folder_(FolderOf(target_)) {
    if (ExtractFileName(target_).empty()) ThrowCannotCreate(target_, EISDIR);
    const std::optional<mode_t> existing = CheckReplaceable(target_);
    OpenTemporary();
    KeepMode(existing);
}

AtomicFile::AtomicFile(NewFileIn where, FileOps& ops)
    : ops_(ops),
      target_(std::move(where.ShownAs)),
      folder_(where.Folder.empty() ? std::string(1, '/') : std::move(where.Folder)),
      passOverFolders_(where.PassOverFolders) {
    OpenTemporary();
}

// A replaced file keeps its permissions (not set-id bits: new contents do
// not inherit privileges). Where the file system has none, nothing is lost.
// Changed permissions are flushed with the data.
void AtomicFile::KeepMode(std::optional<mode_t> existing) {
    if (!existing || existing == keptMode_) return;
    (void)::fchmod(fd_, *existing & 0777);
    keptMode_ = existing;
    synced_ = false;
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::OpenTemporary() {
    // The folder is held open: the temporary names are used relative to it,
    // however long its path.
    folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) ThrowCannotCreate(target_, errno);
    RemoveDeadTemporariesOnce(folderFd_);
    // A constructor that throws runs no destructor.
    try {
        // Linking an unnamed file in goes through /proc; without it (a bare
        // chroot) only a named temporary file can be named later.
        static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
        if (procMounted) {
            fd_ = ops_.Open(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            if (fd_ >= 0) return;
            if (!UnnamedFilesUnsupported(errno)) ThrowCannotCreate(target_, errno);
        }
        temp_ = TemporaryName([this](const char* name) {
            fd_ = ops_.Open(folderFd_, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd_ >= 0;
        });
    } catch (...) {
        Discard();
        throw;
    }
}

std::string AtomicFile::TemporaryName(const std::function<bool(const char* name)>& create) {
    const std::string prefix = TemporaryNamePrefix();
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string candidate = prefix + RandomSuffix();
        if (create(candidate.c_str())) return candidate;
        if (errno != EEXIST) ThrowCannotCreate(target_, errno);
    }
    ThrowCannotCreate(target_, EEXIST);
}

void AtomicFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlinkat(folderFd_, temp_.c_str(), 0);
        temp_.clear();
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
}

void AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) ThrowCannotWrite(target_, EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ops_.Write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowCannotWrite(target_, n < 0 ? errno : EIO);
        p += n;
        size -= std::size_t(n);
        size_ += std::uint64_t(n);
        synced_ = false;
    }
}

void AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0 || offset > size_ || bytes.size() > size_ - offset) ThrowCannotWrite(target_, EINVAL);
    while (!bytes.empty()) {
        const ssize_t n = ops_.WriteAt(fd_, bytes.data(), bytes.size(), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowCannotWrite(target_, n < 0 ? errno : EIO);
        bytes.remove_prefix(std::size_t(n));
        offset += std::uint64_t(n);
        synced_ = false;
    }
}

void AtomicFile::Reserve(std::uint64_t bytes) {
    if (fd_ < 0) ThrowCannotWrite(target_, EBADF);
    if (bytes == 0 || bytes > std::uint64_t(std::numeric_limits<off_t>::max())) return;
    if (RetryOnInterrupt([&] { return ops_.Allocate(fd_, bytes); }) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        ThrowCannotWrite(target_, errno);
}

void AtomicFile::StartWriteBack() noexcept {
    if (fd_ < 0 || size_ <= writtenBack_) return;
    (void)::sync_file_range(fd_, off_t(writtenBack_), off_t(size_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
    writtenBack_ = size_;
}

// On disk before it has a name, so the name never points at data a power
// cut could still lose.
void AtomicFile::Sync() {
    if (fd_ < 0) ThrowCannotWrite(target_, EBADF);
    if (RetryOnInterrupt([&] { return ops_.Sync(fd_); }) != 0) ThrowCannotWrite(target_, errno);
    synced_ = true;
}

namespace {

// Makes a new name durable. Without it a power cut may bring back the old
// file, which is whole too, so a folder that cannot be flushed (some file
// systems refuse) is no error. `path` is relative to `folder`.
void FlushFolder(FileOps& ops, int folder, const char* path) {
    const int fd = ops.Open(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        (void)ops.Sync(fd);
        (void)ops.Close(fd);
    }
}

}  // namespace

void AtomicFile::Commit() {
    if (fd_ < 0) ThrowCannotWrite(target_, EBADF);
    // What holds the name may have changed since the file was begun,
    // perhaps long ago on a worker: the same refusals, the permissions anew.
    KeepMode(CheckReplaceable(target_));
    if (!synced_) Sync();
    // An unnamed file cannot be renamed over the target: it gets a
    // temporary name first, only now that it is complete.
    if (temp_.empty()) temp_ = TemporaryName([this](const char* name) { return ops_.Link(fd_, folderFd_, name) == 0; });
    // Closed before the rename: a failed close can mean lost data.
    const int fd = std::exchange(fd_, -1);
    if (ops_.Close(fd) != 0) ThrowCannotWrite(target_, errno);
    if (ops_.Rename(folderFd_, temp_.c_str(), AT_FDCWD, target_.c_str()) != 0) ThrowCannotCreate(target_, errno);
    temp_.clear();
    FlushFolder(ops_, folderFd_, ".");
}

std::string AtomicFile::CommitNew(const std::function<std::string(long long)>& nameOf) {
    if (!synced_) Sync();
    const bool unnamed = temp_.empty();
    if (!unnamed) {
        // Closed before the file is named: a failed close can mean lost data.
        const int fd = std::exchange(fd_, -1);
        if (ops_.Close(fd) != 0) ThrowCannotWrite(target_, errno);
    }
    for (long long k = 0;; ++k) {
        const std::string path = nameOf(k);
        int named = unnamed ? ops_.Link(fd_, AT_FDCWD, path.c_str())
                            : ops_.RenameNoReplace(folderFd_, temp_.c_str(), AT_FDCWD, path.c_str());
        if (named != 0 && !unnamed && NoReplaceUnsupported(errno)) {
            // The name is claimed by creating it exclusively, then
            // the file renamed over that claim, which is ours.
            const int claim = ops_.Open(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (claim >= 0) {
                (void)ops_.Close(claim);
                named = ops_.Rename(folderFd_, temp_.c_str(), AT_FDCWD, path.c_str());
                if (named != 0) {
                    const int error = errno;
                    ::unlink(path.c_str());
                    errno = error;
                }
            } else {
                named = -1;
            }
        }
        if (named != 0) {
            const int error = errno;
            if (error == EEXIST && !passOverFolders_ && IsFolder(path)) ThrowCannotCreate(path, EISDIR);
            if (error == EEXIST) continue;
            // The name's folder lies on another file system: copied there
            // once (a copy made there cannot meet this again).
            if (error == EXDEV && !copy_) return CopyInto(path, nameOf, k);
            ThrowCannotCreate(path, error);
        }
        if (unnamed) {
            const int fd = std::exchange(fd_, -1);
            if (ops_.Close(fd) != 0) {
                const int error = errno;
                ::unlink(path.c_str());
                ThrowCannotWrite(path, error);
            }
        }
        temp_.clear();
        FlushFolder(ops_, AT_FDCWD, FolderOf(path).c_str());
        return path;
    }
}

// The bytes written so far, copied into a new file beside `path`, which then
// takes the first free name from nameOf(from) on.
std::string AtomicFile::CopyInto(const std::string& path, const std::function<std::string(long long)>& nameOf,
                                 long long from) {
    AtomicFile copy(NewFileIn{FolderOf(path), path, passOverFolders_}, ops_);
    copy.copy_ = true;
    // A named file is closed by now: read it by its name.
    OwnedDescriptor reopened;
    if (fd_ < 0) reopened.Fd = ::openat(folderFd_, temp_.c_str(), O_RDONLY | O_CLOEXEC);
    const int source = fd_ >= 0 ? fd_ : reopened.Fd;
    if (source < 0) ThrowCannotCreate(path, errno);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (std::uint64_t offset = 0; offset < size_;) {
        const ssize_t n =
            ::pread(source, buffer.data(), std::min<std::uint64_t>(buffer.size(), size_ - offset), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowCannotWrite(path, n < 0 ? errno : EIO);
        copy.Write(buffer.data(), std::size_t(n));
        offset += std::uint64_t(n);
    }
    return copy.CommitNew([&](long long k) { return nameOf(from + k); });
}

void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops) {
    AtomicFile file(targetPath, ops);
    file.Write(bytes);
    file.Commit();
}

}  // namespace quorvale
