// The system's notices of a folder, from real files: what each change
// gives, the names kept out, the folder going, a wait cut short.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/SmallTmpfs.h"
#include "../support/TempFolder.h"
#include "platform/FolderNotices.h"

namespace quorvale::testing {
namespace {

using Kind = FolderNotice::Kind;
using std::chrono::milliseconds;

bool SerName(std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".ser";
}

// The notices until `count` have come; the limit only ends a failing test.
std::vector<FolderNotice> NoticesUntil(FolderNotices& notices, std::size_t count) {
    std::vector<FolderNotice> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        for (FolderNotice& n : notices.Wait(milliseconds(1000))) got.push_back(std::move(n));
    }
    return got;
}

std::string Describe(const std::vector<FolderNotice>& notices) {
    static const char* const kNames[] = {"Created", "Written", "Arrived", "Left", "Rescan", "Gone"};
    std::string text;
    for (const FolderNotice& n : notices) text += std::string(kNames[int(n.What)]) + " " + n.Name + "; ";
    return text;
}

TEST(FolderNotices, TellWhatWritersDoToTheNamesThatMatter) {
    TempFolder dir, elsewhere;
    FolderNotices notices(dir.Path(), SerName);
    ASSERT_TRUE(notices.Trusted()) << notices.Untrusted();

    const int fd = ::open(dir.Path("a.ser").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "LUCAM", 5), 5);
    ASSERT_EQ(::close(fd), 0);
    dir.Write("Memo.txt", "not watched");
    elsewhere.Write("b.ser", "written elsewhere");
    std::filesystem::rename(elsewhere.Path("b.ser"), dir.Path("b.ser"));
    std::filesystem::rename(dir.Path("a.ser"), dir.Path("c.ser"));
    std::filesystem::remove(dir.Path("b.ser"));

    const std::vector<FolderNotice> got = NoticesUntil(notices, 6);
    EXPECT_EQ(Describe(got), "Created a.ser; Written a.ser; Arrived b.ser; Left a.ser; Arrived c.ser; Left b.ser; ");
}

TEST(FolderNotices, TheFolderGoing) {
    TempFolder parent;
    const std::string dir = parent.Path("night");
    std::filesystem::create_directory(dir);
    FolderNotices notices(dir, SerName);
    std::filesystem::remove(dir);
    EXPECT_EQ(Describe(NoticesUntil(notices, 1)), "Gone ; ");
    // Nothing more to watch: a wait ends by its time.
    EXPECT_TRUE(notices.Wait(milliseconds(0)).empty());
}

// A disk unplugged: its file system unmounted under the watch.
TEST(FolderNotices, TheFolderUnmounted) {
    SmallTmpfs disk(256);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    FolderNotices notices(disk.Path(), SerName);
    ASSERT_EQ(::umount2(disk.Path().c_str(), MNT_DETACH), 0);
    EXPECT_EQ(Describe(NoticesUntil(notices, 1)), "Gone ; ");
}

TEST(FolderNotices, AWaitEndsWhenTheWakeDescriptorTurnsReadable) {
    TempFolder dir;
    FolderNotices notices(dir.Path(), SerName);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    // No limit, yet it returns, with nothing.
    EXPECT_TRUE(notices.Wait(std::nullopt, ends[0]).empty());
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(FolderNotices, AFolderTakenForAShareIsNotTrusted) {
    TempFolder dir;
    FolderNotices notices(dir.Path(), SerName, true);
    EXPECT_FALSE(notices.Trusted());
    // The notices of what this machine does still come.
    dir.Write("a.ser", "x");
    EXPECT_EQ(Describe(NoticesUntil(notices, 2)), "Created a.ser; Written a.ser; ");
    EXPECT_EQ(RemoteFileSystemKind(dir.Path()), "");
    EXPECT_EQ(RemoteFileSystemKind("/proc"), "");
}

}  // namespace
}  // namespace quorvale::testing
