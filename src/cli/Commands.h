#pragma once
// The commands of quorvale-cli, one file each.

#include "cli/CommandLine.h"

namespace quorvale::cli {

extern const Command kPreviewsCommand;
extern const Command kGifCommand;
extern const Command kIndexCommand;

// Runs the program: `args` are the words after the program's name. Output
// and diagnostics go to `io`, the jobs run on `workers`; returns the exit
// status.
int RunCommandLine(std::span<const std::string> args, Io& io, Workers& workers);

extern const Command kThumbnailCommand;
extern const Command kInfoCommand;
extern const Command kReportCommand;
extern const Command kBestCommand;
extern const Command kWatchCommand;

}  // namespace quorvale::cli
