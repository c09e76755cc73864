#pragma once
// Ctrl-C (SIGINT) and SIGTERM end a job the way Stop and Escape do in the
// window: after the item in hand, with nothing half-written. The handler
// only raises a flag; the jobs look at it at every pump.

namespace quorvale::cli {

// Installs the handlers for its lifetime and puts the old ones back after.
// SIGPIPE is ignored meanwhile, so a closed output pipe cannot kill the
// program in the middle of writing a file.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Whether an interrupt has arrived since the guard was made.
bool Interrupted();

}  // namespace quorvale::cli
