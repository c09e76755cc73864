// quorvale-cli: the window's jobs from a command line, with no display.
#include <clocale>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
    using namespace quorvale::cli;
    // The log files are written in the locale's character set.
    std::setlocale(LC_ALL, "");
    // A closed output pipe is a failed write to report, not a reason to die
    // in the middle of writing a file.
    std::signal(SIGPIPE, SIG_IGN);
    DescriptorOutput outBuffer(STDOUT_FILENO), errBuffer(STDERR_FILENO);
    std::ostream out(&outBuffer), err(&errBuffer);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Io io{out, err, ::isatty(STDERR_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};
    quorvale::Workers workers(quorvale::Workers::ThreadsFromEnvironment());
    int status = RunCommandLine(args, io, workers);
    out.flush();
    // Whatever the job did, output that did not arrive is a failure to tell.
    if (outBuffer.Error() != 0) {
        err << kProgramName << ": standard output: cannot write: " << quorvale::SystemErrorText(outBuffer.Error())
            << "\n";
        if (status == kExitSuccess) status = kExitFailure;
    }
    err.flush();
    return status;
}
