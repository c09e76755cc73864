#pragma once
// What quorvale-cli prints, and how: standard output and error as streams
// that remember why a write failed (a full device, a closed pipe, a terminal
// gone with its connection), and names shown safely on a terminal.

#include <array>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorvale::cli {

// A stream buffer writing to a file descriptor. A failed write is kept, not
// thrown or signalled: the job goes on (its files are what matters) and the
// program reports it at the end. Everything after a failure is dropped.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    ~DescriptorOutput() override { sync(); }
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The system's error number of the first failed write, or 0.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool Flush();

    int fd_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

// The text as a terminal should get it: control characters (C0, DEL, C1),
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), the line and paragraph separators (U+2028, U+2029) and bytes
// that are no UTF-8 shown as `ls -b` shows them (\n, \t, \033, \342\200\256
// ...), a backslash doubled; everything else, emoji and accents included,
// as it is. A name made to move the cursor, recolour the screen, turn the
// rest of a line around or break it is then shown, not obeyed; a tab or
// newline in it cannot split a line of columns. Files and Memo.txt keep
// names as they are.
std::string EscapeForTerminal(std::string_view text);

// JSON text (valid UTF-8) with the characters EscapeForTerminal escapes that
// JSON carries as they are (DEL, C1, the bidirectional controls and the
// separators above) written as \u escapes: the same values for any parser,
// nothing a terminal would obey.
std::string EscapeJsonForTerminal(std::string_view json);

}  // namespace quorvale::cli
