#pragma once
// A writer killed outright in the middle of a file: a child process that
// begins the file through a named temporary file (as on a file system
// without unnamed ones) and waits until it is killed, leaving its temporary
// file behind as a process killed at any moment may.

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "FailingFileOps.h"
#include "platform/FileWriter.h"

namespace quorvale::testing {

// The child's id once its temporary file holds a few bytes; -1 when it
// could not be started.
inline pid_t BeginWritingInChild(const std::string& target) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        FailingFileOps named;
        named.unnamedError = EOPNOTSUPP;
        AtomicFile file(target, named);
        file.Write("partial");
        (void)!::write(ready[1], "w", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool began = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return began ? child : -1;
}

// Kills the child and collects it, so that its id names no process.
inline void KillAndCollect(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace quorvale::testing
