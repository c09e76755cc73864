#pragma once
// Output naming of the GIF export.

#include <string>
#include <string_view>

#include "platform/WholeNumber.h"

namespace quorvale {

// "100 div divisor" followed by "~" (the "~" stands for a percent sign), or
// "Erreur" when the text is not an integer or not above 0.
std::string ConvertToPercentage(std::string_view valueStr);

// The first of BaseName_<pct>.gif, BaseName_<pct>[1].gif, [2], ... under
// which no file exists (a folder of that name does not count as taken).
std::string GenerateUniqueFilename(const std::string& baseName, const std::string& reductionFactor);

}  // namespace quorvale
