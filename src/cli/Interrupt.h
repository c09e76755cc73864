#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal or the SSH connection
// gone) end a job the way Stop and Escape do in the window: after the item
// in hand, with nothing half-written and Memo.txt saved. The handler only
// raises a flag; the jobs look at it at every pump. A signal that was
// ignored when the program started (nohup) stays ignored.

namespace quorvale::cli {

// Installs the handlers for its lifetime and puts the old ones back after.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Whether an interrupt has arrived since the guard was made.
bool Interrupted();

// A descriptor that turns readable when an interrupt arrives, for a job
// that sleeps in poll() until something happens: whichever thread the
// signal lands on, the sleeper wakes. -1 before the first guard, or when
// no pipe could be made (the flag still works between items).
int InterruptWakeFd();

// The exit status after an interrupt: 128 + the number of the first signal
// that arrived, as shells report a process that signal ended (130 for
// Ctrl-C, 129 for a hang-up, 143 for SIGTERM).
int InterruptedStatus();

}  // namespace quorvale::cli
