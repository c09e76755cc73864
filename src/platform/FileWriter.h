#pragma once
// The one way the program writes files (logs, previews, GIFs). Bytes go to a
// hidden temporary file in the target's folder, which is flushed to disk and
// renamed over the target only once everything is written and closed; the
// folder is flushed after the rename. A failed or interrupted write, or a
// power cut at any moment, therefore leaves either the old file or the new
// one whole, never a truncated file.
//
// The new file gets the permissions a plain create would give (0666 less the
// umask); a file it replaces keeps its own. A target the user may not write
// (a read-only file, a folder without write permission) is refused just as
// opening it for writing would be.
//
// Errors carry the messages users know from the log saves:
//   "Cannot create file "<path>". <system reason>"   (also for a failed rename)
//   "Stream write error"                             (a short or failed write,
//                                                     flush or close)

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quorvale {

// The system calls the writer makes. Tests pass a subclass that makes one of
// them fail; everything else uses SystemFileOps().
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates the temporary file (O_CREAT | O_EXCL, mode 0666, so the kernel
    // applies the umask) and opens the folder to flush it.
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Sync(int fd);  // the file before the rename, the folder after
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
};

// The plain system calls; shared, stateless and safe from any thread.
FileOps& SystemFileOps();

class AtomicFile {
public:
    explicit AtomicFile(std::string targetPath, FileOps& ops = SystemFileOps());
    ~AtomicFile();  // discards the temporary file unless Commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Flushes what is written so far to disk now, so that Commit() has
    // only the name left to give: for a file written ahead and committed
    // when its turn comes.
    void Sync();
    // Looks at the target again (it may have changed since the file was
    // begun: the same refusals apply, and a replaced file's permissions are
    // taken anew), flushes the temporary file unless Sync() already did,
    // closes it (a failure there is lost data), renames it over the target
    // and flushes the folder.
    void Commit();

    const std::string& TargetPath() const { return target_; }

private:
    void KeepMode(unsigned existing);
    void Discard() noexcept;

    FileOps& ops_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool synced_ = false;
    unsigned keptMode_ = 0;  // the permissions taken from the file replaced, 0 for none
};

// Writes the whole file in one piece.
void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops = SystemFileOps());

// Name prefix of the temporary files; no pattern the program lists matches it.
inline constexpr std::string_view kTempFilePrefix = ".quorvale-part-";

}  // namespace quorvale
