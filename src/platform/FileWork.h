#pragma once
// What was made from a file, with the identity of the file it was made from,
// so that work done ahead can be checked against the file as it is when its
// turn comes: a file replaced or rewritten meanwhile makes it stale.

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/FileSystem.h"

namespace quorvale {

template <class T>
struct FileWork {
    std::optional<FileIdentity> Identity;  // nothing when the file changed under the read
    std::optional<T> Value;
    std::exception_ptr Error;  // what the read threw

    // Whether it was made from the file that `path` names now.
    bool Current(const std::string& path) const { return Identity && IdentityOf(path) == Identity; }
    // The value, or the read's exception.
    T Take() && {
        if (Error) std::rethrow_exception(Error);
        return std::move(*Value);
    }
};

// Runs read(path), keeping its result or its exception along with the
// identity the file had before and after.
template <class T, class Read>
FileWork<T> MakeFileWork(const std::string& path, Read&& read) {
    FileWork<T> work;
    work.Identity = IdentityOf(path);
    try {
        work.Value.emplace(read(path));
    } catch (...) {
        work.Error = std::current_exception();
    }
    if (IdentityOf(path) != work.Identity) work.Identity.reset();
    return work;
}

}  // namespace quorvale
