#pragma once
// A tiny file system of its own (tmpfs) on a fresh folder, to fill a disk
// for real. Mounting needs privileges a test may not have: callers skip when
// Mounted() is false.

#include <string>

#include <sys/mount.h>

#include "TempFolder.h"

namespace quorvale::testing {

class SmallTmpfs {
public:
    explicit SmallTmpfs(unsigned kibibytes) {
        if (!folder_.Valid()) return;
        const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0777";
        mounted_ = ::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(folder_.Path().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return folder_.Path(); }
    std::string Path(const std::string& name) const { return folder_.Path(name); }

private:
    TempFolder folder_;
    bool mounted_ = false;
};

}  // namespace quorvale::testing
