#pragma once
// What the fuzz targets share: a scratch file to hold the input (the
// readers take paths, and a found input then replays as a file), and the
// way a broken promise ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "../tests/support/TempFolder.h"

namespace quorvale::fuzzing {

// Ends the run as a finding, saying which promise broke.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::abort();
}

// A folder of this process under the system's temporary folder (TMPDIR),
// removed at exit.
inline const std::string& ScratchFolder() {
    static const testing::TempFolder folder;
    if (!folder.Valid()) Fail("cannot create a scratch folder");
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
