#pragma once
// The watch of a capture folder: when each capture is complete, and which
// number of the run it takes. quorvale-cli's `watch` runs it through the
// system's notices; tests run it event by event on a folder of their own.
//
// Capture programs write a SER file's frame count into its header only when
// they close it (until then it says 0), some write under a temporary name
// and rename at the end, and some stop half-way and never close cleanly. So
// a capture counts as complete
//   - when it was closed after writing, or moved in, and holds every frame
//     its header declares (with or without the trailer of time stamps), or
//     cannot become a capture at all (no SER signature, a geometry no
//     capture has): there is nothing to wait for;
//   - or when it has not changed for the settle time, whatever it holds
//     (a capture cut short, or one on a share whose writer this machine
//     does not see close it).
// A file is never judged by its header before one of these, so nothing is
// read of a file still being written. Each version of a file is complete
// once: one that changes after it was handled is handled again, under its
// number, when it is closed again (a writer that dies is closed by the
// system) or, on a share, once it has settled again.
//
// Numbering continues the run `previews` would make over the folder at the
// start: the SER entries there then take 1, 2, ... in name order (with
// --new too, though they are not handled unless they change), padded to
// the digits of their count, and each capture that comes later the next
// number, padded the same way (a number that needs more digits takes them).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderNotices.h"
#include "ser/SerHeader.h"

namespace quorvale {

// What a file's header and size say of it.
enum class CaptureShape {
    Whole,       // every declared frame is there (at least one is declared)
    Unfinished,  // a header cut short, no frame declared yet, frames missing
    NoCapture,   // no signature, or a geometry no capture has: never will be one
    Busy,        // cannot be opened yet: a writer holds a lease on it (a share's client)
};
CaptureShape ShapeOf(const SerHeader& header, std::int64_t fileSize);

using WatchTime = std::chrono::steady_clock::time_point;

// The watched folder as the engine sees it: the notices, and what it looks
// at itself. Names are the SER entries' names in the folder.
class WatchSource {
public:
    virtual ~WatchSource() = default;
    // Whether the notices tell every change; otherwise the folder is listed
    // every poll interval as well.
    virtual bool Trusted() = 0;
    // Waits up to `timeout` (nothing: no limit) for notices; returns early,
    // with none, when the hooks may have been asked to stop.
    virtual std::vector<FolderNotice> Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Whether the folder is still the one watched from the start.
    virtual bool FolderThere() = 0;
    // The SER entries now, in name order.
    virtual std::vector<std::string> List() = 0;
    // What the entry is now (links followed); nothing when it is gone.
    virtual std::optional<FileIdentity> Identity(const std::string& name) = 0;
    // Reads the entry's header; asked only of a file closed or settled, and
    // once more just before it is handled.
    virtual CaptureShape Shape(const std::string& name) = 0;
};

class WatchClock {
public:
    virtual ~WatchClock() = default;
    virtual WatchTime Now() = 0;
    // The system's time in nanoseconds since 1970, as file times are given.
    virtual long long WallNs() = 0;
};

// A capture found complete.
struct CompleteCapture {
    std::string Name;
    int Number = 0;         // in the run, from 1
    std::string Counter;    // the number as the preview's name shows it
    FileIdentity Identity;  // the version found complete
    bool Again = false;     // a capture handled before, changed since
    bool Settled = false;   // complete by the settle time, not by its close
};

class WatchHooks {
public:
    virtual ~WatchHooks() = default;
    // The folder has been listed: a capture that comes from now on is new.
    virtual void Watching() {}
    // Makes what a complete capture gets; whatever goes wrong is the hooks'
    // to tell.
    virtual void Complete(const CompleteCapture& capture) = 0;
    // A capture handled before has left the folder (removed, moved away).
    virtual void Removed(const std::string& name, int number) = 0;
    // Called once nothing more is ready after captures were handled or
    // removed (and at least every publish interval while they keep coming),
    // and before the run ends: what is rewritten for the night so far
    // (Memo.txt, the page) is written now.
    virtual void Publish() = 0;
    // Asked before each capture and after each wait.
    virtual bool GoOn() = 0;
};

struct WatchSettings {
    std::chrono::milliseconds Settle{10'000};
    std::chrono::milliseconds Poll{2'000};
    std::chrono::milliseconds PublishEvery{30'000};
    bool OnlyNew = false;  // leave the captures there at the start unless they change
};

enum class WatchEnd { Stopped, FolderGone };

// Runs until the hooks stop it or the folder goes.
WatchEnd RunWatch(const WatchSettings& settings, WatchSource& source, WatchClock& clock, WatchHooks& hooks);

}  // namespace quorvale
