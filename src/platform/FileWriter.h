#pragma once
// The one way the program writes files (logs, previews, GIFs). Bytes go to a
// temporary file in the target's folder, which is flushed to disk and given
// its name only once everything is written; the folder is flushed after. A
// failed or interrupted write, or a power cut at any moment, therefore
// leaves either the old file or the new one whole, never a truncated file.
//
// Where the file system allows it the temporary file has no name while it is
// written (O_TMPFILE) and takes a hidden one (TemporaryFiles.h) only once it
// is complete, for the moment before it takes its own; elsewhere it has the
// hidden name from the start. The writer removes it on every path the
// process itself survives; one that a process killed outright left behind
// goes when the next process writes into that folder. Temporary names are
// used relative to the folder, so a target that fits within PATH_MAX is
// written however short its own name is.
//
// A file takes its name in one of two ways:
//   - it replaces the target (logs, previews): whatever regular file holds
//     the name is swapped for the new one at once. Only regular files are
//     replaced: a folder, device, FIFO or socket of that name is refused
//     and left as it is. A symbolic link is replaced itself, never the file
//     it points to, as editors save over a link.
//   - it takes the first free name of a series (GIF exports): the name is
//     claimed at the instant the finished file is linked in, so an export
//     never replaces any file, not even one that another program created a
//     moment before.
//
// The new file gets the permissions a plain create would give (0666 less the
// umask); a regular file it replaces keeps its own. A target the user may not
// write (a read-only file, a folder without write permission) is refused just
// as opening it for writing would be.
//
// Errors are FileWriteError, whose text is what users know from the log saves:
//   "Cannot create file "<path>". <system reason>"   (the name cannot be made)
//   "Stream write error"                             (a short or failed write,
//                                                     flush or close)
// and which also carries the path and the reason for messages that name both.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/TemporaryFiles.h"

namespace quorvale {

class FileWriteError : public std::runtime_error {
public:
    enum class Step { Create, Write };
    FileWriteError(Step step, std::string path, std::string reason);

    Step Failed() const { return step_; }
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }  // the system's words, no final full stop

private:
    Step step_;
    std::string path_, reason_;
};

// The system calls the writer makes. Tests pass a subclass that makes one of
// them fail; everything else uses SystemFileOps(). Paths are relative to a
// folder descriptor, as for openat(2): the temporary file's folder for its
// names, AT_FDCWD for the targets' paths.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates the temporary file: unnamed (O_TMPFILE, with "." of the
    // folder as the path) or named (O_CREAT | O_EXCL), mode 0666 so the
    // kernel applies the umask; also opens the folder to flush it.
    virtual int Open(int folder, const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset);
    virtual int Sync(int fd);  // the file before it is named, the folder after
    virtual int Close(int fd);
    // Replaces `to`.
    virtual int Rename(int fromFolder, const char* from, int toFolder, const char* to);
    // Fails with EEXIST when `to` exists.
    virtual int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);
    // Names an unnamed file; EEXIST as above.
    virtual int Link(int fd, int toFolder, const char* to);
    // Sets disk space aside for the first `size` bytes without changing the
    // file's size (fallocate's FALLOC_FL_KEEP_SIZE).
    virtual int Allocate(int fd, std::uint64_t size);
};

// The plain system calls; shared, stateless and safe from any thread.
FileOps& SystemFileOps();

// Where a file that takes a new name is written before it has one: its
// folder, and the path messages name meanwhile (the name it will most likely
// take).
struct NewFileIn {
    std::string Folder;
    std::string ShownAs;
    // Whether CommitNew passes over a folder that holds a name as over any
    // other entry; otherwise such a folder is an error, as creating a file
    // there would be.
    bool PassOverFolders = false;
};

class AtomicFile {
public:
    // A file that replaces `targetPath` on Commit(). A target that may not be
    // replaced is refused here already.
    explicit AtomicFile(std::string targetPath, FileOps& ops = SystemFileOps());
    // A file that takes a free name on CommitNew().
    explicit AtomicFile(NewFileIn where, FileOps& ops = SystemFileOps());
    ~AtomicFile();  // discards the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Overwrites bytes already written, from `offset` on: for a header whose
    // fields are known only at the end.
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    std::uint64_t Size() const { return size_; }
    // Flushes what is written so far to disk now, so that committing has
    // only the name left to give: for a file written ahead and committed
    // when its turn comes.
    void Sync();
    // Sets disk space aside for a file of `bytes` in all: a full disk (or
    // quota) says so now, as FileWriteError, rather than in the middle of
    // the writes, which then need not find room as they go. Where the file
    // system sets no space aside, nothing is done; the file's size is what
    // is written, whatever was set aside.
    void Reserve(std::uint64_t bytes);
    // Asks the system to begin writing what was written since the last call
    // to disk, in the background, so that the flush when the file is named
    // has less left to wait for: for a long file written piece by piece. A
    // hint; nothing fails.
    void StartWriteBack() noexcept;

    // Looks at the target again (it may have changed since the file was
    // begun: the same refusals apply, and a replaced file's permissions are
    // taken anew), flushes the file unless Sync() already did, gives it the
    // target's name in place of what held it and flushes the folder.
    void Commit();
    // Flushes the file unless Sync() already did and links it in under the first of nameOf(0),
    // nameOf(1), ... that is free at that instant; returns that path. The
    // names may lie in another folder. A folder holding a name is not
    // passed over unless NewFileIn says so.
    std::string CommitNew(const std::function<std::string(long long)>& nameOf);

    // The path messages name: the target, or the name the new file is shown as.
    const std::string& TargetPath() const { return target_; }

private:
    void OpenTemporary();
    // A fresh name in the folder, beginning TemporaryNamePrefix(), that
    // `create` (which sets errno when it fails) makes exist.
    std::string TemporaryName(const std::function<bool(const char* name)>& create);
    void KeepMode(std::optional<mode_t> existing);
    std::string CopyInto(const std::string& path, const std::function<std::string(long long)>& nameOf, long long from);
    void Discard() noexcept;

    FileOps& ops_;
    std::string target_;
    std::string folder_;
    int folderFd_ = -1;  // the folder (O_PATH), which the temporary names are relative to
    std::string temp_;   // the temporary file's name in it; empty while it has none
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t writtenBack_ = 0;   // bytes StartWriteBack has asked for
    bool synced_ = false;             // nothing written since the last Sync()
    std::optional<mode_t> keptMode_;  // the permissions taken from the file replaced
    bool copy_ = false;               // made by CopyInto
    bool passOverFolders_ = false;    // see NewFileIn
};

// Writes the whole file in one piece, replacing `targetPath`.
void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops = SystemFileOps());

}  // namespace quorvale
