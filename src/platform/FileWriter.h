#pragma once
// The one way the program writes files (logs, previews, GIFs). Bytes go to a
// hidden temporary file in the target's folder, which is renamed over the
// target only once everything is written and closed. A failed or interrupted
// write therefore never leaves a truncated file and never destroys the file it
// was meant to replace.
//
// Errors carry the messages users know from the log saves:
//   "Cannot create file "<path>". <system reason>"   (also for a failed rename)
//   "Stream write error"                             (a short or failed write)

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quorvale {

// The system calls the writer makes on its temporary file. Tests pass a
// subclass that makes one of them fail; everything else uses SystemFileOps().
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Sync(int fd);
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
    // Closes the temporary file (a failed close is lost data) and renames it
    // over the target.
    void Commit();

    const std::string& TargetPath() const { return target_; }

private:
    void Discard() noexcept;

    FileOps& ops_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// Writes the whole file in one piece.
void WriteFileAtomically(const std::string& targetPath, std::string_view bytes, FileOps& ops = SystemFileOps());

// Name prefix of the temporary files; no pattern the program lists matches it.
inline constexpr std::string_view kTempFilePrefix = ".quorvale-part-";

}  // namespace quorvale
