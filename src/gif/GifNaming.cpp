/*
 * Builds the numbered names of an animation file; both searches try GifFileName from count 0
 * upwards and return the first name that passes their own test, creating nothing on disk.
 */
#include "gif/GifNaming.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "platform/FileWriter.h"

namespace quorvale {

std::string PercentageText(std::optional<int> divisor) {
    if (!divisor || *divisor <= 0) return "Erreur";
    // Whole-number division drops the remainder: 3 gives "33~", and a divisor above 100 gives
    // "0~".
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

std::string FirstFreeGifName(const std::string& baseName, std::optional<int> divisor) {
    for (long long count = 0;; ++count) {
        std::string name = GifFileName(baseName, divisor, count);
        struct stat st {};
        // lstat examines a link itself, so one whose target is gone still counts as taken.
        if (::lstat(name.c_str(), &st) == 0) continue;
        // A missing parent folder also gives ENOENT, so the name returned may still be impossible
        // to create.
        if (errno == ENOENT) return name;
        throw FileWriteError(FileWriteError::Step::Create, name, SystemErrorText(errno));
    }
}

}  // namespace quorvale
