/*
 * Turns the kernel's inotify events for one folder into a list of notices, and recognises mounts
 * on which those events may miss changes. The constructor sets the watch and settles once whether
 * the notices suffice. From then on Wait drives the work, calling Read to drain the queue before
 * it sleeps in poll and again after. Both share the descriptor and the watch number, and a
 * negative watch stops reading as well as polling.
 */
#include "platform/FolderNotices.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quorvale {
namespace {

struct FileSystemKind {
    std::uint32_t Magic;  // statfs's f_type, as the kernel's magic.h names it
    const char* Name;
};

// File systems whose files other machines (or a daemon in user space) may
// change without this kernel telling: the network ones, FUSE (sshfs,
// glusterfs, virtiofs), cluster ones, and a virtual machine's shares.
constexpr FileSystemKind kRemoteKinds[] = {
    {0x6969, "nfs"},     {0x517B, "smb"},       {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},   {0x65735546, "fuse"},
    {0x01021997, "9p"},  {0x00C36400, "ceph"},  {0x5346414F, "afs"},  {0x6B414653, "afs"},    {0x73757245, "coda"},
    {0x0000564C, "ncp"}, {0x7461636F, "ocfs2"}, {0x01161970, "gfs2"}, {0x0BD00BD0, "lustre"}, {0x786F4256, "vboxsf"},
};

}  // namespace

std::string RemoteFileSystemKind(const std::string& dir) {
    struct statfs st {};
    // A failed statfs gives the same empty answer as a local file system.
    if (::statfs(dir.c_str(), &st) != 0) return {};
    // f_type is a signed type of differing width between platforms; cutting it to 32 bits lets
    // values with the top bit set, such as 0xFF534D42, match the table.
    const auto magic = std::uint32_t(st.f_type);
    for (const FileSystemKind& kind : kRemoteKinds)
        if (kind.Magic == magic) return kind.Name;
    return {};
}

FolderNotices::FolderNotices(std::string dir, bool (*matters)(std::string_view name), bool forcePoll)
    : dir_(std::move(dir)), matters_(matters) {
    // Read loops until the queue is empty, so without IN_NONBLOCK its last read would hang.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        // IN_UNMOUNT, IN_Q_OVERFLOW and IN_IGNORED come unasked.
        constexpr std::uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        watch_ = ::inotify_add_watch(fd_, dir_.c_str(), kMask);
    }
    // The watch is set even when polling is forced or the mount is remote, so this machine's own
    // changes are still told.
    kind_ = forcePoll ? std::string("forced") : RemoteFileSystemKind(dir_);
    trusted_ = watch_ >= 0 && kind_.empty();
}

FolderNotices::~FolderNotices() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderNotices::Read(std::vector<FolderNotice>& notices) {
    if (watch_ < 0) return;
    // Room for many events at once; the alignment lets the bytes be read as inotify_event.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EAGAIN: nothing more
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Steps past the header and its padded name before any `continue` below, so a skipped
            // event can't be read twice.
            at += ssize_t(sizeof(inotify_event) + event->len);
            const std::uint32_t mask = event->mask;
            if (mask & IN_Q_OVERFLOW) {
                notices.push_back({FolderNotice::Kind::Rescan, {}});
                continue;
            }
            if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // The watch is gone with the folder (IN_IGNORED follows the
                // others); nothing more will come.
                notices.push_back({FolderNotice::Kind::Gone, {}});
                watch_ = -1;
                return;
            }
            // Events about the folder itself carry no name.
            if (event->len == 0) continue;
            const std::string_view name(event->name);  // NUL-padded
            if (!matters_(name)) continue;
            FolderNotice::Kind kind = FolderNotice::Kind::Created;
            if (mask & IN_CLOSE_WRITE)
                kind = FolderNotice::Kind::Written;
            else if (mask & IN_MOVED_TO)
                kind = FolderNotice::Kind::Arrived;
            else if (mask & (IN_MOVED_FROM | IN_DELETE))
                kind = FolderNotice::Kind::Left;
            else if (!(mask & IN_CREATE))
                continue;
            // Copies the name, since the view points into the buffer that the next read
            // overwrites.
            notices.push_back({kind, std::string(name)});
        }
    }
}

std::vector<FolderNotice> FolderNotices::Wait(std::optional<std::chrono::milliseconds> timeout, int wakeFd) {
    std::vector<FolderNotice> notices;
    Read(notices);
    if (!notices.empty()) return notices;
    // poll ignores a negative descriptor, so a lost watch or an absent wakeFd needs no case of its
    // own.
    pollfd fds[2] = {{watch_ >= 0 ? fd_ : -1, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ms = -1;
    // Negative timeouts become 0 and long ones stop at 86,400,000 ms (one day), which fits poll's
    // int.
    if (timeout) ms = int(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, 86'400'000));
    // Nothing to wait on and no limit would never return.
    if (fds[0].fd < 0 && fds[1].fd < 0 && ms < 0) return notices;
    const int ready = ::poll(fds, std::size(fds), ms);
    // The list may be empty before the time is up: wakeFd turned readable, a signal broke the
    // poll, or `matters` refused every name. wakeFd isn't read here, so emptying it is left to the
    // caller.
    if (ready > 0 && (fds[0].revents & POLLIN)) Read(notices);
    return notices;
}

}  // namespace quorvale
