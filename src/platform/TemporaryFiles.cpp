#include "platform/TemporaryFiles.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvale {
namespace {

// The first line of a small file, or "" when it cannot be read.
std::string FirstLine(const char* path) {
    std::string text;
    if (std::FILE* file = std::fopen(path, "re")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, file)) text = buffer;
        std::fclose(file);
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Eight hex digits for this computer and its process namespace: process ids
// mean something only within both. The installation's machine id outlives
// reboots and changes of the host name; a container has a process namespace
// of its own.
std::string MachineTag() {
    static const std::string tag = [] {
        std::string identity = FirstLine("/etc/machine-id");
        if (identity.empty()) {
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) == 0) identity = host;
        }
        char ns[64] = {};
        const ssize_t length = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        identity += '\n';
        if (length > 0) identity.append(ns, std::size_t(length));
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (const char c : identity) hash = (hash ^ std::uint8_t(c)) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", unsigned(hash));
        return std::string(text);
    }();
    return tag;
}

struct ProcessState {
    char State = '?';
    std::uint64_t Start = 0;
};

// From /proc/<pid>/stat: the state (field 3) and the start time (field 22).
// The name in parentheses (field 2) may hold spaces and parentheses itself,
// so the fields are counted after its last ")".
std::optional<ProcessState> StateOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[1024];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.assign(buffer, got);
        std::fclose(file);
    }
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(close + 1);
    ProcessState state;
    for (int field = 3; field <= 22; ++field) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const auto end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        if (value.empty()) return std::nullopt;
        if (field == 3) state.State = value.front();
        if (field == 22 && std::from_chars(value.data(), value.data() + value.size(), state.Start).ec != std::errc())
            return std::nullopt;
        rest.remove_prefix(end);
    }
    return state;
}

std::string PrefixOf(pid_t pid) {
    const std::optional<ProcessState> self = StateOf(pid);
    return std::string(kTempFilePrefix) + MachineTag() + "-" + std::to_string(pid) + "-" +
           std::to_string(self ? self->Start : 0) + "-";
}

// Whether the process that made a file has ended. A process of that id that
// started at another time is a later one; a zombie has ended, though its
// parent has not yet collected it. Anything that cannot be told counts as
// still running.
bool Ended(const TemporaryMaker& maker) {
    if (::kill(maker.Pid, 0) != 0 && errno == ESRCH) return true;
    if (maker.Start == 0) return false;
    const std::optional<ProcessState> now = StateOf(maker.Pid);
    if (!now) return false;
    return now->Start != maker.Start || now->State == 'Z' || now->State == 'X';
}

// A run of 1 to `most` decimal digits at the start of `text`, taken off it.
template <class Number>
std::optional<Number> TakeNumber(std::string_view& text, std::size_t most) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < most + 1 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > most) return std::nullopt;
    Number value{};
    if (std::from_chars(text.data(), text.data() + digits, value).ec != std::errc()) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

bool TakeDash(std::string_view& text) {
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
}

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string TemporaryNamePrefix() {
    // Worked out once; a child forked since then is another process, with
    // a name of its own.
    static const std::pair<pid_t, std::string> first{::getpid(), PrefixOf(::getpid())};
    const pid_t self = ::getpid();
    return self == first.first ? first.second : PrefixOf(self);
}

std::optional<TemporaryMaker> MakerOfTemporary(std::string_view name) {
    if (!name.starts_with(kTempFilePrefix)) return std::nullopt;
    name.remove_prefix(kTempFilePrefix.size());
    TemporaryMaker maker;
    if (name.size() < 8) return std::nullopt;
    for (const char c : name.substr(0, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    maker.Machine = std::string(name.substr(0, 8));
    name.remove_prefix(8);
    if (!TakeDash(name)) return std::nullopt;
    const auto pid = TakeNumber<long long>(name, 10);
    if (!pid || *pid < 1 || *pid > 0x7FFFFFFF || !TakeDash(name)) return std::nullopt;
    maker.Pid = pid_t(*pid);
    const auto start = TakeNumber<std::uint64_t>(name, 20);
    if (!start || !TakeDash(name)) return std::nullopt;
    maker.Start = *start;
    if (name.size() != 6) return std::nullopt;
    for (const char c : name)
        if (!IsAlphanumeric(c)) return std::nullopt;
    return maker;
}

std::size_t RemoveDeadTemporaries(int folderFd) {
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return 0;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    const std::string machine = MachineTag();
    std::vector<std::string> ended;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<TemporaryMaker> maker = MakerOfTemporary(entry->d_name);
        if (maker && maker->Machine == machine && Ended(*maker)) ended.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::size_t removed = 0;
    for (const std::string& name : ended) {
        // Only what the writer makes: a regular file.
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

void RemoveDeadTemporariesOnce(int folderFd) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return;
    // A folder is known by its device and inode, which a folder made after
    // one was removed may take again: what is known is forgotten after a
    // while, so such a folder is looked at too, and a folder written into
    // for hours is listed again now and then, not for every file.
    using Clock = std::chrono::steady_clock;
    constexpr auto kRemembered = std::chrono::minutes(1);
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, Clock::time_point> seen;
    {
        const std::lock_guard lock(mutex);
        const Clock::time_point now = Clock::now();
        std::erase_if(seen, [&](const auto& entry) { return now - entry.second >= kRemembered; });
        if (!seen.emplace(std::pair(st.st_dev, st.st_ino), now).second) return;
    }
    (void)RemoveDeadTemporaries(folderFd);
}

}  // namespace quorvale
