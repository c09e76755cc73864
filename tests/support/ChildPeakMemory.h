#pragma once
// Peak memory of a test run in a process of its own: the test binary starts
// itself again with one test selected and `environment` added, and the
// kernel reports the child's peak resident set. Sanitizers' shadow memory and
// quarantine make such figures meaningless: MeasuresMemory() says whether
// they do here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "Sanitizers.h"

extern char** environ;

namespace quorvale::testing {

constexpr bool MeasuresMemory() {
    return !kAddressSanitizer && !kThreadSanitizer;
}

// Bytes at the child's peak, or nothing when it could not run or failed.
inline std::optional<std::uint64_t> ChildPeakMemory(const std::string& testName,
                                                    const std::vector<std::string>& environment) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + testName;
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv = {self.data(), filter.data(), nullptr}, envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::uint64_t(usage.ru_maxrss) * 1024;
}

}  // namespace quorvale::testing
