#pragma once
// quorvale-cli run from a test: in this process (its parser and commands,
// output captured), or as a real process with no display (its exit status,
// its streams, signals).

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/Workers.h"

extern char** environ;

namespace quorvale::testing {

struct CommandResult {
    int status = -1;  // the exit status, or 128 + the signal that ended a process
    std::string out, err;
    std::uint64_t peak = 0;  // a process's peak resident memory, in bytes
};

// How long a program run from a test may take before it counts as hung: far
// beyond any run's need, even under a sanitizer on a busy machine. A hung
// program is killed and its test fails saying so, instead of stopping the
// whole suite.
inline constexpr std::chrono::seconds kHungAfter{300};

// The milliseconds until `deadline` for poll(), at least 0.
inline int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::int64_t>(0, left.count()));
}

// The command line's entry in this process, item by item on one thread.
inline CommandResult RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, false};
    Workers workers(1);
    const int status = cli::RunCommandLine(args, io, workers);
    return {status, out.str(), err.str()};
}

// Where a process's standard output goes: a pipe the test reads, a device
// that is always full, or a pipe nobody reads any more.
enum class StandardOutput { Pipe, Full, ClosedPipe };

struct ProcessOptions {
    std::string Locale = "C.UTF-8";
    // A command found on PATH, with its words, that runs the program.
    std::vector<std::string> Launcher;
    // NAME=value entries added to the environment.
    std::vector<std::string> Environment;
    StandardOutput To = StandardOutput::Pipe;
    // Runs each time output has arrived, while the program is still going,
    // with all of both streams so far; it may act on the program (send it a
    // signal, write into its folder).
    std::function<void(pid_t, const CommandResult& soFar)> OnOutput;
};

// Runs `program` with `args` in the test's environment less any display and
// locale, with `options`. The result's peak is the process's peak resident
// memory in bytes.
inline CommandResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const ProcessOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
            entry.rfind("LANG=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("LC_ALL=" + options.Locale);
    env.insert(env.end(), options.Environment.begin(), options.Environment.end());
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = options.Launcher;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    CommandResult result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    if (options.To == StandardOutput::ClosedPipe) {
        ::close(outPipe[0]);
        outPipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // read as an empty output
    }
    const int full = options.To == StandardOutput::Full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, full >= 0 ? full : outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Signals as a login shell gives them: none blocked or ignored, whatever
    // this test inherited from the machine running it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (full >= 0) ::close(full);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
    bool hung = false;
    for (int open = 2; open > 0;) {
        // A signal the test itself handles ends a wait early: wait again.
        const int ready = ::poll(fds, 2, hung ? -1 : MillisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            hung = true;
            ::kill(pid, SIGKILL);  // its streams close, and the loop ends
            continue;
        }
        bool arrived = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, std::size_t(n));
            arrived = true;
        }
        if (arrived && options.OnOutput) options.OnOutput(pid, result);
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peak = std::uint64_t(usage.ru_maxrss) * 1024;
    if (hung) result.err += "\n(killed: still running after " + std::to_string(kHungAfter.count()) + " s)\n";
    return result;
}

// The same with the options of most tests. `onFirstLine` runs once the first
// line of standard output has arrived, while the program is still going.
inline CommandResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& locale = "C.UTF-8",
                                const std::function<void(pid_t)>& onFirstLine = {},
                                const std::vector<std::string>& launcher = {},
                                StandardOutput to = StandardOutput::Pipe) {
    ProcessOptions options;
    options.Locale = locale;
    options.Launcher = launcher;
    options.To = to;
    if (onFirstLine)
        options.OnOutput = [onFirstLine, signalled = false](pid_t pid, const CommandResult& soFar) mutable {
            if (!signalled && soFar.out.find('\n') != std::string::npos) {
                signalled = true;
                onFirstLine(pid);
            }
        };
    return RunProcess(program, args, options);
}

// What `program` shows on a terminal: both its outputs on a pseudo-terminal,
// as a person at the console sees them (line ends as the terminal makes them).
// `onOutput` runs each time output has arrived, with all of it so far.
inline std::string RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::function<void(pid_t, const std::string&)>& onOutput = {}) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0) ::close(master);
        return "(no terminal)";
    }
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    std::string shown;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
        bool hung = false;
        for (;;) {
            pollfd fd = {master, POLLIN, 0};
            const int ready = ::poll(&fd, 1, hung ? -1 : MillisecondsUntil(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                hung = true;
                ::kill(pid, SIGKILL);
                continue;
            }
            // Once the program has ended and its output is read, reading fails (EIO).
            char buffer[4096];
            const ssize_t n = ready < 0 ? -1 : ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            shown.append(buffer, std::size_t(n));
            if (onOutput) onOutput(pid, shown);
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (hung) shown += "\n(killed: still running after " + std::to_string(kHungAfter.count()) + " s)\n";
    }
    ::close(master);
    return spawned == 0 ? shown : "(not started)";
}

}  // namespace quorvale::testing
