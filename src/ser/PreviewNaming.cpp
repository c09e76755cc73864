/*
 * Makes the parts of a preview's name separately, the padded counter and the local time, and joins
 * them into one string.
 */
#include "ser/PreviewNaming.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace quorvale {

bool IsSerEntry(std::string_view name) {
    return ExtractFileExt(name) == ".ser";
}

int PadWidth(int fileCount) {
    int digits = 1;
    // Testing both signs counts digits without a minus sign: 120, 12, 1 takes two divisions and
    // gives 3.
    for (long long rest = fileCount; rest >= 10 || rest <= -10; rest /= 10) ++digits;
    return digits;
}

std::string FormatCounter(int counter, int padWidth) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.*d", padWidth, counter);
    // snprintf returns the full length without the terminator, so 32 or more means the text was
    // cut and is formatted again at its exact size.
    if (n >= 0 && std::size_t(n) < sizeof text) return text;
    std::string longer(std::size_t(n > 0 ? n : 0), '\0');
    std::snprintf(longer.data(), longer.size() + 1, "%.*d", padWidth, counter);
    return longer;
}

std::string FileTimestamp(std::time_t modified) {
    std::tm local{};
    if (::localtime_r(&modified, &local) == nullptr) return "000000";
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec - local.tm_sec % 2);
    return text;
}

std::string PreviewFileName(std::string_view timestamp, std::string_view formattedCounter) {
    std::string name = "SER-Time=";
    name.append(timestamp).append("-N\u00B0").append(formattedCounter).append(".jpg");
    return name;
}

}  // namespace quorvale
