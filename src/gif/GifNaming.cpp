#include "gif/GifNaming.h"

#include "platform/FileSystem.h"

namespace quorvale {

std::string ConvertToPercentage(std::string_view valueStr) {
    const auto divisor = TryStrToInt(valueStr);
    if (!divisor || *divisor <= 0) return "Erreur";
    return std::to_string(100 / *divisor) + "~";
}

std::string GenerateUniqueFilename(const std::string& baseName, const std::string& reductionFactor) {
    std::string candidate = baseName + "_" + ConvertToPercentage(reductionFactor) + ".gif";
    for (long long count = 1; FileExists(candidate); ++count)
        candidate = baseName + "_" + ConvertToPercentage(reductionFactor) + "[" + std::to_string(count) + "].gif";
    return candidate;
}

}  // namespace quorvale
