// quorvale-cli: the window's jobs from a command line, with no display.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/Commands.h"

int main(int argc, char** argv) {
    // The log files are written in the locale's character set.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quorvale::cli::Io io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    quorvale::Workers workers(quorvale::Workers::ThreadsFromEnvironment());
    const int status = quorvale::cli::RunCommandLine(args, io, workers);
    std::cout.flush();
    return status;
}
