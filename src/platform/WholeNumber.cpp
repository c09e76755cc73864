/*
 * Parses decimal text strictly into an int; the throwing form wraps the optional one, so both
 * accept the same texts.
 */
#include "platform/WholeNumber.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace quorvale {

std::optional<int> TryStrToInt(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this check "+-5" would lose its plus and parse as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // A value out of range sets ec; trailing characters, as in "12a", leave ptr short of end.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

int StrToInt(std::string_view text) {
    if (const auto value = TryStrToInt(text)) return *value;
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace quorvale
