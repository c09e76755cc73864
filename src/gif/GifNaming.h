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

// Name `count` of the series BaseName_<pct>.gif (count 0),
// BaseName_<pct>[1].gif, BaseName_<pct>[2].gif, ...
std::string GifFileName(const std::string& baseName, std::optional<int> divisor, long long count);

// The first name of the series under which no file exists (a folder of that
// name does not count as taken). Only a guess while files may appear: the
// export claims its name as it links the finished file in.
std::string GenerateUniqueFilename(const std::string& baseName, std::optional<int> divisor);

// The first name of the series that nothing at all holds: files, folders,
// FIFOs, links and devices are all passed over. A name that cannot be
// looked up (too long for the system, or beneath something that is no
// folder) throws FileWriteError as creating it would, so that an export that
// could not be written is refused before its frames are made.
std::string FirstFreeGifName(const std::string& baseName, std::optional<int> divisor);

}  // namespace quorvale
