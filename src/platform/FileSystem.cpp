/*
 * Wraps the POSIX calls for listing folders, testing paths and reading files. An empty folder
 * string stands for the root, so joining it with a name still gives an absolute path. FolderWatch
 * pairs queued change notices with the device and inode of the folder it began watching, and
 * starts afresh when either shows the watch is out of date. ReadOnlyFile owns one descriptor from
 * the checked open to Close, and reads by explicit offset, so no file position is shared between
 * calls.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FolderNotices.h"

namespace quorvale {

// Byte order puts "B10" before "B2" and capitals before small letters.
std::vector<std::string> ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "/" : dir.c_str()), &::closedir);
    if (!handle) return names;
    while (const dirent* e = ::readdir(handle.get())) {
        const std::string_view name = e->d_name;
        // Copied at once, since the next readdir may overwrite the entry.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

FolderWatch::FolderWatch(std::string dir) : dir_(std::move(dir)) {
    Watch();
}

// Defined here, where FolderNotices is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
FolderWatch::~FolderWatch() = default;

void FolderWatch::Watch() {
    const std::string dir = dir_.empty() ? std::string("/") : dir_;
    notices_.reset();
    // Every name is let through, because the filter that counts is passed to each Changed call.
    notices_ = std::make_unique<FolderNotices>(dir, [](std::string_view) { return true; });
    struct stat st {};
    watched_.reset();
    if (notices_->Watching() && ::stat(dir.c_str(), &st) == 0)
        watched_.emplace(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

// Without a working watch, rewatch starts true, so each call reports a change and tries to watch
// again.
bool FolderWatch::Changed(bool (*matters)(std::string_view name)) {
    bool changed = false, rewatch = !notices_->Watching();
    for (const FolderNotice& notice : notices_->Wait(std::chrono::milliseconds(0))) {
        switch (notice.What) {
            case FolderNotice::Kind::Rescan:
            case FolderNotice::Kind::Gone:
                rewatch = true;
                break;
            case FolderNotice::Kind::Written:
                break;  // a file's bytes, not the folder's entries
            default:
                if (matters(notice.Name)) changed = true;
        }
    }
    // Another folder now at the path (the folder above it renamed, say)
    // sends nothing: its identity tells.
    struct stat st {};
    const bool same = ::stat(dir_.empty() ? "/" : dir_.c_str(), &st) == 0 && watched_ &&
                      *watched_ == std::pair<unsigned long long, unsigned long long>(st.st_dev, st.st_ino);
    // Only after the queue has been read, as Watch replaces notices_ and whatever it still holds.
    if (rewatch || !same) Watch();
    return changed || rewatch || !same;
}

// Expects a bare name: a dot in a folder part would count too. "a.tar.gz" gives ".gz", "a." gives
// ".".
std::string ExtractFileExt(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExtractFileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool HasExtensionIgnoringCase(std::string_view name, std::string_view extension) {
    // Keeps both subtractions below from wrapping. For "a.JPG" and "jpg", 5 >= 4 passes, the tail
    // starts at 2 and the dot is at 1.
    if (name.size() < extension.size() + 1) return false;
    const auto tail = name.substr(name.size() - extension.size());
    if (name[name.size() - extension.size() - 1] != '.') return false;
    return std::equal(tail.begin(), tail.end(), extension.begin(), extension.end(), [](char a, char b) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir).append("/").append(name);
    return path;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Times are folded into nanoseconds: 2 s and 5 ns become 2000000005.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), st.st_size,
                        st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                        st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

int OpenRegularFileForReading(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, so that the type check
    // below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    std::string reason;
    if (fd < 0) {
        reason = SystemErrorText(errno);
    } else {
        struct stat st {};
        // Asks the descriptor, not the path, so the file checked is the one opened even if the
        // name is reused meanwhile.
        if (::fstat(fd, &st) != 0)
            reason = SystemErrorText(errno);
        else if (S_ISDIR(st.st_mode))
            reason = SystemErrorText(EISDIR);
        else if (!S_ISREG(st.st_mode))
            reason = "Not a regular file";  // a FIFO, a device, a socket
        if (!reason.empty()) ::close(fd);
    }
    if (!reason.empty()) throw std::runtime_error(path + ": cannot open: " + reason);
    return fd;
}

}  // namespace quorvale

namespace quorvale {

// path_ is declared before fd_ and so is initialised first; the open must use the member, as the
// parameter has been moved from.
ReadOnlyFile::ReadOnlyFile(std::string path) : path_(std::move(path)), fd_(OpenRegularFileForReading(path_)) {}

// May be called repeatedly: -1 marks the descriptor as gone, so the destructor does not close a
// number since reused.
void ReadOnlyFile::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::int64_t ReadOnlyFile::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw std::runtime_error("Cannot read file \"" + path_ + "\". " + SystemErrorText(errno));
    return std::int64_t(st.st_size);
}

// pread may return less than asked, hence the loop. Asking for 100 bytes at 950 of a 1000-byte
// file reads 50, then 0, and returns 50.
std::size_t ReadOnlyFile::ReadAt(void* buffer, std::size_t size, std::int64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(path_ + ": cannot read: " + SystemErrorText(errno));
        if (n == 0) break;
        done += std::size_t(n);
    }
    return done;
}

// Needs four readable bytes, at any alignment. Widening to unsigned first keeps a top byte of 0x80
// or more from overflowing int in the shift. 01 02 00 00 gives 513, FF FF FF FF gives -1.
std::int32_t Int32LE(const unsigned char* bytes) {
    return std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                        std::uint32_t(bytes[3]) << 24);
}

}  // namespace quorvale
