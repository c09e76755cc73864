#include "gif/GifNaming.h"

#include "platform/FileSystem.h"

namespace quorvale {

std::string PercentageText(std::optional<int> divisor) {
    if (!divisor || *divisor <= 0) return "Erreur";
    return std::to_string(100 / *divisor) + "~";
}

std::string ConvertToPercentage(std::string_view valueStr) {
    return PercentageText(TryStrToInt(valueStr));
}

std::string GenerateUniqueFilename(const std::string& baseName, std::optional<int> divisor) {
    const std::string stem = baseName + "_" + PercentageText(divisor);
    std::string candidate = stem + ".gif";
    for (long long count = 1; FileExists(candidate); ++count) candidate = stem + "[" + std::to_string(count) + "].gif";
    return candidate;
}

}  // namespace quorvale
