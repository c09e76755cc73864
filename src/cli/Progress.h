#pragma once
// A one-line progress bar on standard error: "[=====>    ] 3/40 name". It is
// drawn only when standard error is a terminal, as curl and rsync do, and is
// wiped before anything else is printed so lines never mix with it.

#include <ostream>
#include <string>
#include <string_view>

namespace quorvale::cli {

class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled);
    ~ProgressLine();  // wipes the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void SetTotal(int total);
    // `done` items of the total finished; `current` is the one in hand.
    void Update(int done, std::string_view current);
    // Removes the bar from the screen until the next Update.
    void Wipe();

private:
    void Draw();

    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    int total_ = 0;
    int done_ = 0;
    std::string current_;
};

}  // namespace quorvale::cli
