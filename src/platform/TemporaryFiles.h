#pragma once
// The names of the writer's temporary files, and the removal of the ones
// that processes killed outright left behind.
//
// A temporary file is hidden and its name says who made it:
//   .quorvale-part-<machine>-<pid>-<start>-<six letters or digits>
// <machine> is eight hex digits standing for the computer and the process
// namespace (container) the process ran in, <pid> its process id and
// <start> its start time in clock ticks since boot, as /proc/<pid>/stat
// gives it, so that a later process given the same id is told apart. Where
// /proc cannot be read the start is 0.
//
// A process killed between naming a complete file and giving it its own
// name leaves such a file behind. When a process begins a file in a folder
// (the first time, and again after a minute) it removes every one of them
// there that a process of the same machine made which has ended: no process
// of that id runs any more, or the one that does started at another time.
// A file of a process still running, of another machine or container
// sharing the folder, or of a start time that cannot be told is left alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quorvale {

// What every temporary file's name begins with; no pattern the program
// lists matches it.
inline constexpr std::string_view kTempFilePrefix = ".quorvale-part-";

// This process's names begin with this, followed by six letters or digits.
std::string TemporaryNamePrefix();

// Who made a temporary file, read from its name; nothing for a name of
// another form (other programs' files, or the writer's of older versions,
// which said nothing of their maker).
struct TemporaryMaker {
    std::string Machine;
    pid_t Pid = 0;
    std::uint64_t Start = 0;
};
std::optional<TemporaryMaker> MakerOfTemporary(std::string_view name);

// Removes the temporary files of ended processes of this machine from the
// folder `folderFd` opens (O_PATH is enough). Returns how many went.
// Failures (a folder that cannot be listed, a file another user owns in a
// sticky folder) leave the files as they are.
std::size_t RemoveDeadTemporaries(int folderFd);

// RemoveDeadTemporaries for the first file this process writes into that
// folder, and again once a minute has passed; the files between cost
// nothing. Safe from any thread.
void RemoveDeadTemporariesOnce(int folderFd);

}  // namespace quorvale
