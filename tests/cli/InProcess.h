#pragma once
// quorvale-cli run in the test's own process: its exit status and what it
// wrote to each stream.

#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace quorvale::cli {

struct Result {
    int status;
    std::string out, err;
};

inline Result RunArgs(std::vector<std::string> args) {
    std::ostringstream out, err;
    Io io{out, err, false};
    const int status = RunCommandLine(args, io);
    return {status, out.str(), err.str()};
}

}  // namespace quorvale::cli
