#pragma once
// The signals that stop a long run after the item in hand. The command line
// handles them; the pool keeps them off its threads, so they reach the
// thread that handles them. One list, so the two never drift apart.

#include <csignal>

namespace quorvale {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace quorvale
