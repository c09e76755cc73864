#pragma once
// Reading whole numbers typed into the window's fields and given on the
// command line: the delay, the GIF scale divisor, sizes.

#include <optional>
#include <string_view>

namespace quorvale {

// A whole number in the signed 32-bit range: an optional "+" or "-" followed
// by one or more decimal digits, nothing else (no spaces, no other base).
// Anything else, the empty text and a lone sign included, gives no value.
std::optional<int> TryStrToInt(std::string_view text);
// Same, but a text that is not such a number throws std::invalid_argument
// with "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

}  // namespace quorvale
