#include "gif/GifNaming.h"

#include "platform/FileSystem.h"

namespace quorvale {

std::string ConvertToPercentage(std::string_view valueStr) {
    const auto divisor = TryStrToInt(valueStr);
    if (!divisor || *divisor <= 0) return "Erreur";
    return std::to_string(100 / *divisor) + "~";
}

std::string GifFileName(const std::string& baseName, const std::string& reductionFactor, long long count) {
    const std::string stem = baseName + "_" + ConvertToPercentage(reductionFactor);
    return count == 0 ? stem + ".gif" : stem + "[" + std::to_string(count) + "].gif";
}

std::string GenerateUniqueFilename(const std::string& baseName, const std::string& reductionFactor) {
    long long count = 0;
    while (FileExists(GifFileName(baseName, reductionFactor, count))) ++count;
    return GifFileName(baseName, reductionFactor, count);
}

}  // namespace quorvale
