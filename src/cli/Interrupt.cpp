#include "cli/Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "platform/StopSignals.h"

namespace quorvale::cli {
namespace {

// Lock-free, so reading and writing it is safe from a signal handler.
std::atomic<int> arrived{0};  // the first signal, or 0
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction oldActions[std::size(kStopSignals)];

// The self-pipe: the handler writes a byte, a sleeper polls the read end.
// Made at the first guard and kept for the process's life, so that a
// handler still running on another thread never writes into a descriptor
// closed and reused meanwhile.
std::atomic<int> wakeRead{-1}, wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    arrived.compare_exchange_strong(none, signal);
    const int saved = errno;
    if (const int fd = wakeWrite.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);  // a full pipe is awake already
    }
    errno = saved;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    arrived.store(0);
    if (int ends[2]; wakeRead.load() < 0 && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead.store(ends[0]);
        wakeWrite.store(ends[1]);
    }
    // Bytes of an earlier guard's interrupts are no news now.
    for (char bytes[64]; wakeRead.load() >= 0 && ::read(wakeRead.load(), bytes, sizeof bytes) > 0;) {
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // reads and writes go on; the flag is looked at between items
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], nullptr, &oldActions[i]);
        // Ignored on arrival means the user asked for it (nohup, a background
        // job of a script): a hang-up must not stop a night's run then.
        if (oldActions[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &oldActions[i], nullptr);
}

bool Interrupted() {
    return arrived.load() != 0;
}

int InterruptWakeFd() {
    return wakeRead.load();
}

int InterruptedStatus() {
    return 128 + arrived.load();
}

}  // namespace quorvale::cli
