#pragma once
// Output naming of the GIF export and the integer reading of the divisor.

#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// A whole number in the signed 32-bit range: an optional "+" or "-" followed
// by one or more decimal digits, nothing else (no spaces, no other base).
// Anything else, the empty text and a lone sign included, gives no value.
std::optional<int> TryStrToInt(std::string_view text);
// Same, but a text that is not such a number throws std::invalid_argument
// with "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

// "100 div divisor" followed by "~" (the "~" stands for a percent sign), or
// "Erreur" when the text is not an integer or not above 0.
std::string ConvertToPercentage(std::string_view valueStr);

// The first of BaseName_<pct>.gif, BaseName_<pct>[1].gif, [2], ... under
// which no file exists (a folder of that name does not count as taken).
std::string GenerateUniqueFilename(const std::string& baseName, const std::string& reductionFactor);

}  // namespace quorvale
