#pragma once
// The watch's view of a real folder: the system's notices (FolderNotices),
// its listing, the files' identities and headers, and the system's clocks.

#include <memory>
#include <string>

#include "platform/FolderNotices.h"
#include "watch/WatchRun.h"

namespace quorvale {

class SystemWatchSource final : public WatchSource {
public:
    // Watches `dir` from now on (before it is first listed, so nothing
    // written after that is missed); a wait also ends when `wakeFd` turns
    // readable (-1: nothing but the notices and the time).
    SystemWatchSource(std::string dir, int wakeFd, bool forcePoll = false);

    bool Trusted() override { return notices_.Trusted(); }
    // "" when the notices tell every change, else the kind of file system
    // that makes the folder polled ("nfs" ...), or "no notices".
    std::string PolledBecause() const;
    std::vector<FolderNotice> Wait(std::optional<std::chrono::milliseconds> timeout) override;
    bool FolderThere() override;
    std::vector<std::string> List() override;
    std::optional<FileIdentity> Identity(const std::string& name) override;
    CaptureShape Shape(const std::string& name) override;

private:
    std::string dir_;
    int wakeFd_;
    FolderNotices notices_;
    std::optional<FileIdentity> folder_;
};

class SystemWatchClock final : public WatchClock {
public:
    WatchTime Now() override { return std::chrono::steady_clock::now(); }
    long long WallNs() override;
};

}  // namespace quorvale
