/*
 * Joins the folder's notices to direct looks at the file system. Waiting goes through the notices,
 * while the listing, identities and shapes are read afresh at each call. The folder's own identity
 * is taken once, at construction, and FolderThere compares with it later.
 */
#include "watch/SystemWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "ser/PreviewNaming.h"

namespace quorvale {

// `dir` is moved into the notices, so the identity is read through `dir_`. This relies on the
// order in which the class declares its members.
SystemWatchSource::SystemWatchSource(std::string dir, int wakeFd, bool forcePoll)
    : dir_(dir), wakeFd_(wakeFd), notices_(std::move(dir), IsSerEntry, forcePoll), folder_(IdentityOf(dir_)) {}

std::string SystemWatchSource::PolledBecause() const {
    if (notices_.Trusted()) return {};
    return notices_.Untrusted().empty() ? std::string("no notices") : notices_.Untrusted();
}

std::vector<FolderNotice> SystemWatchSource::Wait(std::optional<std::chrono::milliseconds> timeout) {
    return notices_.Wait(timeout, wakeFd_);
}

// A folder put under the same name with another device or inode counts as gone, and so does one
// that had no identity at construction.
bool SystemWatchSource::FolderThere() {
    const std::optional<FileIdentity> now = IdentityOf(dir_);
    return now && folder_ && now->Device == folder_->Device && now->Inode == folder_->Inode && DirectoryExists(dir_);
}

std::vector<std::string> SystemWatchSource::List() {
    std::vector<std::string> names = ListFolder(dir_);
    std::erase_if(names, [](const std::string& name) { return !IsSerEntry(name); });
    return names;
}

std::optional<FileIdentity> SystemWatchSource::Identity(const std::string& name) {
    return IdentityOf(JoinPath(dir_, name));
}

CaptureShape SystemWatchSource::Shape(const std::string& name) {
    // Opened as the readers open it (never blocking): a lease a writer
    // holds makes it fail for now, and tells the holder to let go.
    const std::string path = JoinPath(dir_, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) return CaptureShape::Busy;
    if (fd >= 0) ::close(fd);
    try {
        ReadOnlyFile file(path);
        const SerHeader header = ReadSerHeader(file);
        return ShapeOf(header, file.Size());
    } catch (const std::bad_alloc&) {
        // Lack of memory says nothing about the file. bad_alloc is itself a std::exception, so its
        // handler must come first.
        throw;
    } catch (const std::exception&) {
        // Not a file to open or read: whoever handles it says why.
        return CaptureShape::NoCapture;
    }
}

long long SystemWatchClock::WallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace quorvale
