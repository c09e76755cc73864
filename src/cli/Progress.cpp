#include "cli/Progress.h"

#include "cli/Output.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace quorvale::cli {
namespace {

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Shortens a name to `width` columns from the left, keeping its end, where
// capture names differ. Counts bytes, which is close enough for a bar.
std::string Fit(std::string_view name, int width) {
    if (width <= 0) return {};
    if (int(name.size()) <= width) return std::string(name);
    if (width <= 3) return std::string(name.substr(name.size() - std::size_t(width)));
    return "..." + std::string(name.substr(name.size() - std::size_t(width - 3)));
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

ProgressLine::~ProgressLine() {
    Wipe();
}

void ProgressLine::SetTotal(int total) {
    total_ = total;
}

void ProgressLine::Update(int done, std::string_view current) {
    done_ = done;
    current_ = EscapeForTerminal(current);  // drawn on terminals only
    Draw();
}

void ProgressLine::Wipe() {
    if (!shown_) return;
    err_ << "\r\033[K" << std::flush;
    shown_ = false;
}

void ProgressLine::Draw() {
    if (!enabled_) return;
    constexpr int kBarWidth = 24;
    const int filled = total_ > 0 ? std::clamp(done_ * kBarWidth / total_, 0, kBarWidth) : 0;
    std::string bar(std::size_t(filled), '=');
    if (filled < kBarWidth) bar += '>';
    bar.resize(kBarWidth, ' ');
    // The item in hand; files added meanwhile may take it past the total.
    const std::string count = std::to_string(done_ + 1) + "/" + std::to_string(total_);
    std::string line = "[" + bar + "] " + count + " ";
    line += Fit(current_, TerminalColumns() - int(line.size()) - 1);
    err_ << "\r\033[K" << line << std::flush;
    shown_ = true;
}

}  // namespace quorvale::cli
