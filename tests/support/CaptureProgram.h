#pragma once
// A stand-in for a capture program writing a SER file the way they do: the
// header first with a frame count of 0, the frames appended one by one, and
// at the end the count written into the header and the trailer of time
// stamps appended before the file is closed; or the same under a temporary
// name, renamed at the end; or a capture abandoned half-way, never finished.
//
// While it writes, it holds a write lease on the file (fcntl F_SETLEASE),
// which the kernel breaks the moment any other process opens the file, and
// tells it so: the stand-in counts those opens, and gives the lease up so
// that the opener goes on. A lease needs a local file system and the file's
// owner; where it cannot be had, Watched() says so and nothing is counted.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "SerCaptureBuilder.h"
#include "SerFiles.h"

namespace quorvale::testing {

namespace capture_program {
inline std::atomic<int> gLeasedFd{-1};
inline std::atomic<int> gOpensWhileWriting{0};
// When the first of them came.
inline std::atomic<std::int64_t> gFirstOpenNs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);

inline std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" inline void OnLeaseBroken(int) {
    const int saved = errno;
    if (gOpensWhileWriting.fetch_add(1) == 0) gFirstOpenNs.store(MonotonicNs());
    if (const int fd = gLeasedFd.load(); fd >= 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}
}  // namespace capture_program

// One capture in the writing; one at a time per test process (the lease's
// signal is the process's).
class CaptureProgram {
public:
    // Opens `path` (created, or emptied) and writes the header of `capture`
    // with a frame count of 0.
    CaptureProgram(std::string path, SerCaptureBuilder capture) : path_(std::move(path)), capture_(std::move(capture)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("cannot create " + path_);
        struct sigaction action {};
        action.sa_handler = capture_program::OnLeaseBroken;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(Signal(), &action, nullptr);
        capture_program::gOpensWhileWriting = 0;
        capture_program::gLeasedFd = fd_;
        watched_ = ::fcntl(fd_, F_SETSIG, Signal()) == 0 && ::fcntl(fd_, F_SETOWN, ::getpid()) == 0 &&
                   ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
        SerCaptureBuilder header = capture_;
        header.FramesDeclared = 0;
        Put(header.Header());
    }
    ~CaptureProgram() { Close(); }
    CaptureProgram(const CaptureProgram&) = delete;
    CaptureProgram& operator=(const CaptureProgram&) = delete;

    void WriteFrames(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < capture_.Frames.size(); ++i) {
            const auto& frame = capture_.Frames[i];
            Put(SampleBytes(std::vector<int>(frame.begin(), frame.end()), capture_.Depth, capture_.BigEndian));
        }
    }
    // The count written into the header, the trailer appended, and closed.
    void Finish() {
        std::string count(4, '\0');
        PutInt32(count, 0, std::int32_t(capture_.Frames.size()));
        if (::pwrite(fd_, count.data(), 4, 38) != 4) throw std::runtime_error("cannot write " + path_);
        Put(TrailerBytes(capture_.Timestamps));
        Close();
    }
    // Closes the file whatever was written: a program that died, say.
    void Close() {
        if (fd_ < 0) return;
        capture_program::gLeasedFd = -1;
        ::close(fd_);
        fd_ = -1;
    }

    bool Watched() const { return watched_; }
    // Other processes that opened the file while it was written.
    static int OpensWhileWriting() { return capture_program::gOpensWhileWriting.load(); }
    static std::int64_t FirstOpenNs() { return capture_program::gFirstOpenNs.load(); }
    // When the last bytes were written (CLOCK_MONOTONIC).
    std::int64_t LastWriteNs() const { return lastWriteNs_; }

private:
    static int Signal() { return SIGRTMIN + 2; }

    void Put(const std::string& bytes) {
        if (::write(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::runtime_error("cannot write " + path_);
        lastWriteNs_ = capture_program::MonotonicNs();
    }

    std::string path_;
    SerCaptureBuilder capture_;
    int fd_ = -1;
    bool watched_ = false;
    std::int64_t lastWriteNs_ = 0;
};

}  // namespace quorvale::testing
