#pragma once
// Output naming of the GIF export.

#include <optional>
#include <string>
#include <string_view>

#include "platform/WholeNumber.h"

namespace quorvale {

// "100 div divisor" followed by "~" (the "~" stands for a percent sign), or
// "Erreur" when there is no divisor (its text was not an integer) or it is
// not above 0.
std::string PercentageText(std::optional<int> divisor);
// The same for a divisor's text.
std::string ConvertToPercentage(std::string_view valueStr);

// The first of BaseName_<pct>.gif, BaseName_<pct>[1].gif, [2], ... under
// which no file exists (a folder of that name does not count as taken).
std::string GenerateUniqueFilename(const std::string& baseName, std::optional<int> divisor);

}  // namespace quorvale
