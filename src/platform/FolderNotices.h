#pragma once
// What the system tells of a folder's entries as they change, for a job that
// waits for files other programs write (a capture program filling a night's
// folder). The kernel's change notification (inotify) tells at once when a
// file is created, closed after writing, moved in, removed or moved away,
// and when the folder itself goes. Where it cannot tell every change (a
// network share, whose other clients write without this kernel seeing it,
// or no notification to be had) the notices still come for what this
// machine does, and Trusted() says the folder must be listed as well, as
// `tail -F` falls back to polling.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

struct FolderNotice {
    enum class Kind {
        Created,  // a new entry: a file being written, most likely
        Written,  // a file closed after writing
        Arrived,  // moved in under this name (renamed from elsewhere)
        Left,     // removed, or moved away
        Rescan,   // events were lost (too many at once): list again
        Gone,     // the folder was removed, moved or unmounted
    };
    Kind What;
    std::string Name;  // empty for Rescan and Gone
};

class FolderNotices {
public:
    // Watches `dir` from now on; only names that `matters` accepts are told.
    // `forcePoll` takes the folder for one the system cannot tell of.
    FolderNotices(std::string dir, bool (*matters)(std::string_view name), bool forcePoll = false);
    ~FolderNotices();
    FolderNotices(const FolderNotices&) = delete;
    FolderNotices& operator=(const FolderNotices&) = delete;

    // Whether the folder is watched at all (the system gave a watch).
    bool Watching() const { return watch_ >= 0; }
    // Whether the notices tell every change: a local file system, watched.
    bool Trusted() const { return trusted_; }
    // The file system's name when it is one the notices cannot be trusted
    // on ("nfs", "cifs", "fuse" ...), or "" when they can or nothing is
    // watched at all.
    const std::string& Untrusted() const { return kind_; }

    // Waits until a notice comes, `wakeFd` (when not -1) turns readable, or
    // `timeout` passes (nothing: no limit; zero: only what is there now),
    // and returns the notices in the order they came (perhaps none).
    std::vector<FolderNotice> Wait(std::optional<std::chrono::milliseconds> timeout, int wakeFd = -1);

private:
    void Read(std::vector<FolderNotice>& notices);

    std::string dir_;
    bool (*matters_)(std::string_view);
    int fd_ = -1;
    int watch_ = -1;
    bool trusted_ = false;
    std::string kind_;
};

// The kind of network or user-space file system `dir` lies on, on which
// this kernel does not see every change ("nfs", "cifs", "smb2", "fuse",
// "9p", ...), or "" for a local one.
std::string RemoteFileSystemKind(const std::string& dir);

}  // namespace quorvale
