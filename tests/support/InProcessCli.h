#pragma once
// quorvale-cli's commands run in this process, their output kept: faster
// than a process and enough where the program's own process does not matter.

#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace quorvale::testing {

struct CliResult {
    int status;
    std::string out, err;
};

inline CliResult RunCliInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, false};
    const int status = cli::RunCommandLine(args, io);
    return {status, out.str(), err.str()};
}

}  // namespace quorvale::testing
