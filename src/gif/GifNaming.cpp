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

std::string GifFileName(const std::string& baseName, std::optional<int> divisor, long long count) {
    const std::string stem = baseName + "_" + PercentageText(divisor);
    return count == 0 ? stem + ".gif" : stem + "[" + std::to_string(count) + "].gif";
}

std::string GenerateUniqueFilename(const std::string& baseName, std::optional<int> divisor) {
    long long count = 0;
    while (FileExists(GifFileName(baseName, divisor, count))) ++count;
    return GifFileName(baseName, divisor, count);
}

}  // namespace quorvale
