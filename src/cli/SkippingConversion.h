#pragma once
// The command line's rules for SER files a conversion cannot use, shared by
// `previews` and `watch`: where the window ends the run with its error box,
// the command line tells the file in the log and goes on with the next.

#include <exception>
#include <string>

#include "cli/CommandLine.h"
#include "ser/ConversionRun.h"

namespace quorvale::cli {

class SkippingConversionHooks : public LoggedConversion {
public:
    using LoggedConversion::LoggedConversion;

    // A capture that cannot be read: an ERROR line, and the run goes on.
    bool SkipFailedFile(const std::string&, const std::exception_ptr& error) final {
        const std::string message = ErrorMessage(error);
        Log("ERROR: " + message + " - Skipping!");
        Failed(message);
        return true;
    }
    // So is a file that `info` would not take for a capture: the window's
    // reader makes a preview of a file without the signature or with a
    // header cut short all the same, of whatever its bytes happen to be.
    bool RefuseCapture(const std::string& path, const std::string& problem, bool readable) final {
        if (readable) Log("ERROR: " + path + ": " + problem + " - Skipping!");
        Failed(path + ": " + problem);
        return true;
    }

protected:
    // A file left without a preview; `message` names it first, then why.
    virtual void Failed(const std::string& message) = 0;
};

}  // namespace quorvale::cli
