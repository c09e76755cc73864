#pragma once
// What this test process holds and has read: for tests that a reader closes
// its files and reads no more than it should.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A case's name as a test name: letters, digits and underscores only.
inline std::string TestName(std::string name) {
    for (char& ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)))) ch = '_';
    return name;
}

}  // namespace quorvale::testing
