#pragma once
// Writing a file that a calling program may have created already.
//
// Some callers create an empty file, name it as the output and read the
// result back through the descriptor they kept (tumbler, the thumbnail
// service of Xfce, does). A file renamed over that name is a new file they
// never see, so AtomicFile alone cannot serve them.

#include <string>
#include <string_view>

#include "platform/FileWriter.h"

namespace quorvale {

// An existing empty regular file (not a symbolic link) is filled in place:
// there is nothing in it to lose. A failed write empties it again, so it
// never holds part of the bytes. Any other target is written through
// AtomicFile. Errors are those of FileWriter.h.
void WriteOutputFile(const std::string& path, std::string_view bytes, FileOps& ops = SystemFileOps());

}  // namespace quorvale
