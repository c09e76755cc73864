#pragma once
// Small aids of the tests: what this process holds and has read (that a
// reader closes its files and reads no more than it should), the message of
// an error, a case's name as a test name.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvale::testing {

inline int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Bytes this process has read through read()/pread() so far.
inline std::optional<long long> BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// The message of the runtime error `action` throws, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// A case's name as a test name: letters, digits and underscores only.
inline std::string TestName(std::string name) {
    for (char& ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)))) ch = '_';
    return name;
}

}  // namespace quorvale::testing
