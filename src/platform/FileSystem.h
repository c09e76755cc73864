#pragma once
// Folder listing and file tests. Paths are folder + "/" + name; folders are
// held without a trailing separator.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvale {

// The names of every entry of the folder (files, folders, hidden ones; not
// "." and ".."), sorted in byte order, since the system's own order is
// arbitrary. Names are the system's bytes, whatever their encoding. A missing
// or unreadable folder yields no entry.
std::vector<std::string> ListFolder(const std::string& dir);

// Tells whether a folder's entries have changed, so that a listing can be
// kept until they do. It watches the folder from its construction on (the
// system's change notification); Changed() says whether an entry whose name
// `matters` was added, removed or renamed since the last call, or whether
// the folder itself was moved, removed or replaced, or whether the system
// could not tell (no notification here, too many changes at once): each of
// these means "list again". Changes are seen the moment they are made by
// any process of this machine.
// The notices come from FolderNotices (FolderNotices.h).
class FolderNotices;
class FolderWatch {
public:
    explicit FolderWatch(std::string dir);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Changed(bool (*matters)(std::string_view name));

private:
    void Watch();

    std::string dir_;
    std::unique_ptr<FolderNotices> notices_;
    std::optional<std::pair<unsigned long long, unsigned long long>> watched_;  // device and inode
};

// The extension from the last "." of the name to its end, or "" when the name
// has no dot.
std::string ExtractFileExt(std::string_view name);

// The last component of a path: what follows its last "/" (all of it when
// there is none). Messages name files by it.
std::string ExtractFileName(std::string_view path);

// True when `name`'s extension equals "." + `extension`, ignoring ASCII case.
bool HasExtensionIgnoringCase(std::string_view name, std::string_view extension);

std::string JoinPath(std::string_view dir, std::string_view name);

bool FileExists(const std::string& path);  // a file, not a folder; links followed
bool DirectoryExists(const std::string& path);

// What tells one version of a file from another: a file replaced (a new
// inode) or rewritten (a new size or change time) has another identity.
struct FileIdentity {
    unsigned long long Device = 0, Inode = 0;
    long long Size = 0;
    long long ModifiedNs = 0, ChangedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what `path` names now (links followed); nothing when
// there is nothing to look at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The system's description of an error number, without a final full stop.
std::string SystemErrorText(int error);

// A file opened for reading (OpenRegularFileForReading), closed by its
// destructor on every path.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path);
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    void Close() noexcept;
    const std::string& Path() const { return path_; }
    // The file's size in bytes now; throws as ReadAt does.
    std::int64_t Size() const;
    // Reads up to `size` bytes from `offset`, fewer only at the end of the
    // file, and returns the count read. A failed read throws
    // "<path>: cannot read: <reason>".
    std::size_t ReadAt(void* buffer, std::size_t size, std::int64_t offset);

private:
    std::string path_;
    int fd_ = -1;
};

// The little-endian 32-bit integer at `bytes`, as file headers store them.
std::int32_t Int32LE(const unsigned char* bytes);

// Opens an existing regular file for reading and returns its descriptor.
// Folders and other non-regular files are refused (a FIFO would block the
// window). Throws std::runtime_error "<path>: cannot open: <reason>", the
// reason being the system's, or "Not a regular file" for a FIFO, a device or
// a socket.
int OpenRegularFileForReading(const std::string& path);

}  // namespace quorvale
