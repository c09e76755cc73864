#pragma once
// What the fuzz targets share: a scratch file to hold the input (the
// readers take paths, and a found input then replays as a file), and the
// way a broken promise ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quorvale::fuzzing {

// Ends the run as a finding, saying which promise broke.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::abort();
}

// A folder of this process under the system's temporary folder (TMPDIR),
// removed at exit.
class ScratchFolderOwner {
public:
    ScratchFolderOwner() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvale-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot create a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolderOwner() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline const std::string& ScratchFolder() {
    static const ScratchFolderOwner folder;
    return folder.Path();
}

// Writes the bytes to the file `name` of the scratch folder; returns its path.
inline std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot write " + path);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) Fail("cannot write " + path);
        done += std::size_t(n);
    }
    ::close(fd);
    return path;
}

}  // namespace quorvale::fuzzing
