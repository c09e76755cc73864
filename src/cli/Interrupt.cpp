#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace quorvale::cli {
namespace {

// Lock-free, so reading and writing it is safe from a signal handler.
std::atomic<int> arrived{0};  // the first signal, or 0
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction oldActions[std::size(kStopSignals)];

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    arrived.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptGuard::InterruptGuard() {
    arrived.store(0);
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

int InterruptedStatus() {
    return 128 + arrived.load();
}

}  // namespace quorvale::cli
