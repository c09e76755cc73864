#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/KilledWriter.h"
#include "../support/SmallTmpfs.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;

using testing::ReadWholeFile;

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    std::size_t EntryCount() const { return ListFolder(folder_.Path()).size(); }

    const testing::TempFolder folder_;
    const fs::path dir_ = folder_.Path();
};

TEST_F(FileWriterTest, ReplacesAnExistingFileCompletely) {
    WriteFileAtomically(Path("Memo.txt"), "a much longer first version");
    WriteFileAtomically(Path("Memo.txt"), "short");
    EXPECT_EQ(ReadWholeFile(Path("Memo.txt")), "short");
    EXPECT_EQ(EntryCount(), 1u);  // no temporary file left behind
}

struct FaultCase {
    const char* name;
    std::function<void(testing::FailingFileOps&)> inject;
    bool cannotCreate;  // else "Stream write error"
};

// Each case with an unnamed temporary file and with the named one of file
// systems that have no unnamed files.
class FileWriterFaultTest : public FileWriterTest, public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

// Whichever step fails, the old file stays as it was and no temporary file is
// left behind.
TEST_P(FileWriterFaultTest, KeepsTheOldFileAndLeavesNoTemporary) {
    const auto& [fault, named] = GetParam();
    WriteFileAtomically(Path("a.gif"), "old content");
    testing::FailingFileOps ops;
    if (named) ops.unnamedError = EOPNOTSUPP;
    fault.inject(ops);
    try {
        WriteFileAtomically(Path("a.gif"), "new content that fails", ops);
        FAIL() << "expected an error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), fault.cannotCreate
                                                 ? "Cannot create file \"" + Path("a.gif") + "\". Input/output error"
                                                 : std::string("Stream write error"));
        EXPECT_EQ(error.Path(), Path("a.gif"));
        EXPECT_EQ(error.Reason(),
                  fault.name == std::string("Write") ? "No space left on device" : "Input/output error");
    }
    EXPECT_EQ(ReadWholeFile(Path("a.gif")), "old content");
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileWriterFaultTest,
    ::testing::Combine(
        ::testing::Values(FaultCase{"Write", [](testing::FailingFileOps& ops) { ops.failWriteAfterBytes = 3; }, false},
                          FaultCase{"Sync", [](testing::FailingFileOps& ops) { ops.failSync = true; }, false},
                          FaultCase{"Close", [](testing::FailingFileOps& ops) { ops.failClose = true; }, false},
                          FaultCase{"Rename", [](testing::FailingFileOps& ops) { ops.failRename = true; }, true}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Named" : "Unnamed");
    });

// A power cut leaves the old file or the new one whole: the data reaches the
// disk before the file has a name, and the folder after. An unnamed file
// gets a temporary name only once complete.
TEST_F(FileWriterTest, FlushesTheFileBeforeItIsNamedAndTheFolderAfter) {
    testing::FailingFileOps unnamed;
    WriteFileAtomically(Path("Memo.txt"), "log", unnamed);
    EXPECT_EQ(unnamed.calls, (std::vector<std::string>{"open file", "write", "sync", "link", "close", "rename",
                                                       "open folder", "sync", "close"}));
    EXPECT_EQ(ReadWholeFile(Path("Memo.txt")), "log");

    testing::FailingFileOps named;
    named.unnamedError = EOPNOTSUPP;
    WriteFileAtomically(Path("Memo.txt"), "log 2", named);
    EXPECT_EQ(named.calls, (std::vector<std::string>{"open file", "open file", "write", "sync", "close", "rename",
                                                     "open folder", "sync", "close"}));
    EXPECT_EQ(ReadWholeFile(Path("Memo.txt")), "log 2");
    EXPECT_EQ(EntryCount(), 1u);
}

// A file written ahead and committed later: the flush done ahead is not
// repeated, and the target is judged as it stands at the commit, since it
// may have changed meanwhile.
TEST_F(FileWriterTest, WrittenAheadCommitsAgainstTheTargetAsItIsThen) {
    testing::FailingFileOps ops;
    {
        AtomicFile early(Path("free.jpg"), ops);
        early.Write("preview");
        early.Sync();
        ops.calls.clear();
        early.Commit();
    }
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"link", "close", "rename", "open folder", "sync", "close"}));
    EXPECT_EQ(ReadWholeFile(Path("free.jpg")), "preview");

    // Replaced meanwhile by a file with other permissions: those are kept,
    // and flushed with the data before the rename.
    {
        AtomicFile early(Path("free.jpg"), ops);
        early.Write("second");
        early.Sync();
        fs::permissions(Path("free.jpg"), fs::perms(0640));
        ops.calls.clear();
        early.Commit();
    }
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"sync", "link", "close", "rename", "open folder", "sync", "close"}));
    EXPECT_EQ(ReadWholeFile(Path("free.jpg")), "second");
    EXPECT_EQ(fs::status(Path("free.jpg")).permissions(), fs::perms(0640));

    // A folder put in the way is refused, and nothing is left behind.
    {
        AtomicFile early(Path("taken.jpg"));
        early.Write("preview");
        early.Sync();
        fs::create_directory(Path("taken.jpg"));
        try {
            early.Commit();
            ADD_FAILURE() << "committed over a folder";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + Path("taken.jpg") + "\". Is a directory");
        }
    }
    EXPECT_EQ(ListFolder(dir_.string()), (std::vector<std::string>{"free.jpg", "taken.jpg"}));
}

// Permission checks do not apply to root: the refusals run as nobody.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser() {
        if (::geteuid() != 0) return;
        switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~AsUnprivilegedUser() {
        if (::getuid() == 0) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }
    bool Unprivileged() const { return ::geteuid() != 0 || switched_; }

private:
    bool switched_ = false;
};

// Like opening the file for writing: a read-only file is not replaced behind
// its permissions, and a folder without write permission takes no new file.
TEST_F(FileWriterTest, TargetsTheUserMayNotWriteAreRefusedAsADirectOpenWould) {
    fs::permissions(dir_, fs::perms::all);
    fs::create_directory(dir_ / "locked");
    const struct {
        std::string target;
        fs::perms fileMode;
        fs::perms folderMode;
    } cases[] = {
        {Path("readonly.txt"), fs::perms(0444), fs::perms::all},
        {Path("locked/Memo.txt"), fs::perms(0666), fs::perms(0555)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        WriteFileAtomically(c.target, "old");
        fs::permissions(c.target, c.fileMode);
        fs::permissions(fs::path(c.target).parent_path(), c.folderMode);
        {
            AsUnprivilegedUser user;
            if (!user.Unprivileged()) GTEST_SKIP() << "cannot drop root privileges";
            try {
                WriteFileAtomically(c.target, "new");
                ADD_FAILURE() << "replaced";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + c.target + "\". Permission denied");
            }
        }
        fs::permissions(fs::path(c.target).parent_path(), fs::perms::all);
        EXPECT_EQ(ReadWholeFile(c.target), "old");
    }
    EXPECT_EQ(ListFolder((dir_ / "locked").string()), std::vector<std::string>{"Memo.txt"});
}

TEST_F(FileWriterTest, ReplacedFileKeepsItsModeAndNewFilesTakeTheUmask) {
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0755)}) {
        WriteFileAtomically(Path("kept.txt"), "one");
        fs::permissions(Path("kept.txt"), mode);
        WriteFileAtomically(Path("kept.txt"), "two");
        EXPECT_EQ(fs::status(Path("kept.txt")).permissions(), mode);
        EXPECT_EQ(ReadWholeFile(Path("kept.txt")), "two");
    }

    const mode_t previous = ::umask(027);
    WriteFileAtomically(Path("new.txt"), "x");
    const mode_t during = ::umask(previous);
    EXPECT_EQ(fs::status(Path("new.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(during, mode_t(027));
}

TEST_F(FileWriterTest, MissingFolderGivesTheCannotCreateMessage) {
    const std::string target = Path("missing/Memo.txt");
    try {
        WriteFileAtomically(target, "x");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + target + "\". No such file or directory");
    }
}

struct TargetCase {
    const char* name;
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
    const char* reason;                                 // nullptr: replaced
};

class FileWriterTargetTest : public FileWriterTest, public ::testing::WithParamInterface<TargetCase> {};

// Only regular files are replaced. A folder, a device, a FIFO or a socket
// keeps the name and is left as it was; a symbolic link is replaced itself,
// never what it points to.
TEST_P(FileWriterTargetTest, OnlyRegularFilesAndLinksAreReplaced) {
    const std::string target = Path("Animation_25~.gif");
    if (!GetParam().make(target)) GTEST_SKIP() << "cannot make one here";
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    if (GetParam().reason) {
        EXPECT_EQ(testing::ErrorOf([&] { WriteFileAtomically(target, "GIF87a"); }),
                  "Cannot create file \"" + target + "\". " + GetParam().reason);
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    } else {
        WriteFileAtomically(target, "GIF87a");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(ReadWholeFile(target), "GIF87a");
    }
    EXPECT_EQ(ReadWholeFile(Path("pointed")), "");  // a link's file stays untouched
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileWriterTargetTest,
    ::testing::Values(
        TargetCase{"Folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "Is a directory"},
        TargetCase{"Fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "Not a regular file"},
        TargetCase{"Device",  // the null device's numbers; only root may make one
                   [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                   "Not a regular file"},
        TargetCase{"Socket",
                   [](const std::string& p) {
                       sockaddr_un address{};
                       address.sun_family = AF_UNIX;
                       if (p.size() >= sizeof address.sun_path) return false;
                       std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
                       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                       ::close(fd);
                       return bound;
                   },
                   "Not a regular file"},
        TargetCase{"LinkToAFile",
                   [](const std::string& p) {
                       std::ofstream(fs::path(p).parent_path() / "pointed");
                       return ::symlink("pointed", p.c_str()) == 0;
                   },
                   nullptr},
        TargetCase{"LinkToAFolder",
                   [](const std::string& p) {
                       fs::create_directory(fs::path(p).parent_path() / "folder");
                       return ::symlink("folder", p.c_str()) == 0;
                   },
                   nullptr},
        TargetCase{"DanglingLink", [](const std::string& p) { return ::symlink("nowhere", p.c_str()) == 0; }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An unnamed temporary file has no entry at all, even while it is written; a
// named one (where the file system has no unnamed files) goes when its
// writer is abandoned.
TEST_F(FileWriterTest, AbandonedWriterLeavesNothing) {
    for (const bool named : {false, true}) {
        testing::FailingFileOps ops;
        if (named) ops.unnamedError = EOPNOTSUPP;
        {
            AtomicFile file(Path("preview.jpg"), ops);
            file.Write("partial");
            EXPECT_EQ(EntryCount(), named ? 1u : 0u);
            EXPECT_FALSE(fs::exists(dir_ / "preview.jpg"));
        }
        EXPECT_EQ(EntryCount(), 0u);
    }
}

TEST_F(FileWriterTest, EmptyContentGivesAnEmptyFile) {
    WriteFileAtomically(Path("empty.txt"), "");
    EXPECT_TRUE(fs::exists(dir_ / "empty.txt"));
    EXPECT_EQ(fs::file_size(dir_ / "empty.txt"), 0u);
}

// The export naming: a new file takes the first name of its series free at
// the moment it is linked in, and never replaces anything.
class NewFileTest : public FileWriterTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string NameOf(long long k) const {
        return Path(k == 0 ? "Animation_100~.gif" : "Animation_100~[" + std::to_string(k) + "].gif");
    }
    std::string WriteNew(const std::string& bytes, testing::FailingFileOps& ops) {
        if (GetParam()) ops.unnamedError = EOPNOTSUPP;
        AtomicFile file(NewFileIn{dir_.string(), NameOf(0)}, ops);
        file.Write(bytes);
        return file.CommitNew([this](long long k) { return NameOf(k); });
    }
    std::string WriteNew(const std::string& bytes) {
        testing::FailingFileOps ops;
        return WriteNew(bytes, ops);
    }
};

TEST_P(NewFileTest, TakesTheFirstFreeNameAndReplacesNothing) {
    EXPECT_EQ(WriteNew("first"), NameOf(0));
    std::ofstream(NameOf(2)) << "kept";
    ASSERT_EQ(::symlink("nowhere", NameOf(3).c_str()), 0);  // taken, though it leads nowhere
    EXPECT_EQ(WriteNew("second"), NameOf(1));
    EXPECT_EQ(WriteNew("third"), NameOf(4));
    EXPECT_EQ(ReadWholeFile(NameOf(0)), "first");
    EXPECT_EQ(ReadWholeFile(NameOf(2)), "kept");
    EXPECT_TRUE(fs::is_symlink(NameOf(3)));
    EXPECT_EQ(ReadWholeFile(NameOf(4)), "third");
    EXPECT_EQ(EntryCount(), 5u);

    // Where renaming without replacing is not offered, the name is claimed
    // by an exclusive create first.
    testing::FailingFileOps noRename;
    noRename.noReplaceError = EINVAL;
    EXPECT_EQ(WriteNew("fifth", noRename), NameOf(5));
    EXPECT_EQ(ReadWholeFile(NameOf(5)), "fifth");
    EXPECT_EQ(EntryCount(), 6u);
}

// A folder of the name is not passed over: creating the file fails there,
// with the system's reason, as it would for any other writer.
TEST_P(NewFileTest, AFolderOfTheNameIsAnError) {
    fs::create_directory(NameOf(0));
    EXPECT_EQ(testing::ErrorOf([&] { WriteNew("x"); }), "Cannot create file \"" + NameOf(0) + "\". Is a directory");
    EXPECT_EQ(EntryCount(), 1u);
}

// A name in a folder on another file system gets a copy made there.
TEST_P(NewFileTest, ANameOnAnotherFileSystemGetsACopy) {
    testing::FailingFileOps ops;
    ops.noReplaceError = EXDEV;
    ops.linkError = EXDEV;
    EXPECT_EQ(WriteNew(std::string(3 << 20, 'g'), ops), NameOf(0));
    EXPECT_EQ(ReadWholeFile(NameOf(0)), std::string(3 << 20, 'g'));
    EXPECT_EQ(EntryCount(), 1u);
}

// Writers that finish at the same moment in one folder, as two exports
// started together do: every file survives under a name of its own.
TEST_P(NewFileTest, WritersFinishingTogetherEachKeepTheirFile) {
    constexpr int kRounds = 30, kWriters = 4;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> written(kWriters);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] { written[std::size_t(w)] = WriteNew("writer " + std::to_string(w)); });
        for (std::thread& t : writers) t.join();
        EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), std::size_t(kWriters));
        for (int w = 0; w < kWriters; ++w)
            EXPECT_EQ(ReadWholeFile(written[std::size_t(w)]), "writer " + std::to_string(w));
        EXPECT_EQ(EntryCount(), std::size_t(kWriters));
        for (const std::string& path : written) fs::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, NewFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// A process killed outright in the middle of a write leaves no file behind:
// the file being written has no name yet.
TEST_F(FileWriterTest, KilledWriterLeavesNothing) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        AtomicFile file(Path("Memo.txt"));
        file.Write(std::string(1 << 20, 'x'));
        (void)!::write(ready[1], "w", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(EntryCount(), 0u);
}

// The fields of a temporary file's name after the common prefix: machine,
// process id, start time, random part.
std::vector<std::string> NameFields(const std::string& name) {
    std::vector<std::string> fields;
    std::stringstream rest(name.substr(kTempFilePrefix.size()));
    for (std::string field; std::getline(rest, field, '-');) fields.push_back(field);
    return fields;
}

// A process killed in the middle of a write may leave its temporary file;
// the sweep a process makes of a folder it writes into removes it, and every
// other leftover of a process of this machine that has ended (one whose id a
// later process has taken too), but never the file of a process still
// running, of another machine, or of a form it cannot read.
TEST_F(FileWriterTest, LeftoversOfEndedProcessesGoAndThoseOfLiveOnesStay) {
    const pid_t dead = testing::BeginWritingInChild(Path("a.jpg"));
    const pid_t live = testing::BeginWritingInChild(Path("b.jpg"));
    ASSERT_GT(dead, 0);
    ASSERT_GT(live, 0);
    testing::KillAndCollect(dead);

    std::string deadName, liveName;
    for (const std::string& name : ListFolder(dir_.string())) {
        const std::vector<std::string> fields = NameFields(name);
        ASSERT_EQ(fields.size(), 4u) << name;
        (fields[1] == std::to_string(dead) ? deadName : liveName) = name;
    }
    ASSERT_FALSE(deadName.empty());
    ASSERT_FALSE(liveName.empty());
    const std::string machine = NameFields(liveName)[0], self = std::to_string(::getpid());
    const std::string reusedId = std::string(kTempFilePrefix) + machine + "-" + self + "-1-aaaaaa";
    const std::string otherMachine = std::string(kTempFilePrefix) + (machine == "00000000" ? "11111111" : "00000000") +
                                     "-" + std::to_string(dead) + "-" + NameFields(deadName)[2] + "-bbbbbb";
    const std::string oldForm = std::string(kTempFilePrefix) + "Ab12Cd";
    const std::string deadFolder = std::string(kTempFilePrefix) + machine + "-" + std::to_string(dead) + "-1-cccccc";
    for (const std::string& name : {reusedId, otherMachine, oldForm}) testing::WriteWholeFile(Path(name), "left");
    fs::create_directory(Path(deadFolder));

    const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(RemoveDeadTemporaries(folder), 2u);
    ::close(folder);
    std::vector<std::string> expected = {liveName, otherMachine, oldForm, deadFolder};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(dir_.string()), expected);
    EXPECT_EQ(ReadWholeFile(Path(liveName)), "partial");
    testing::KillAndCollect(live);
}

struct MakerCase {
    const char* name;
    std::string fileName;
    bool read;  // a maker is read from it
};

class TemporaryMakerTest : public ::testing::TestWithParam<MakerCase> {};

// Only names of exactly the writer's form tell a maker: any other file is
// never taken for a leftover.
TEST_P(TemporaryMakerTest, ReadsOnlyTheWritersOwnForm) {
    const std::optional<TemporaryMaker> maker = MakerOfTemporary(GetParam().fileName);
    ASSERT_EQ(maker.has_value(), GetParam().read);
    if (maker) {
        EXPECT_EQ(maker->Machine, "0123abcd");
        EXPECT_EQ(maker->Pid, 4194304);
        EXPECT_EQ(maker->Start, 18446744073709551615u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryMakerTest,
    ::testing::Values(MakerCase{"Whole", ".quorvale-part-0123abcd-4194304-18446744073709551615-Ab3xY9", true},
                      MakerCase{"OlderForm", ".quorvale-part-Ab3xY9", false},
                      MakerCase{"UpperCaseMachine", ".quorvale-part-0123ABCD-4194304-1-Ab3xY9", false},
                      MakerCase{"NoProcess", ".quorvale-part-0123abcd-0-1-Ab3xY9", false},
                      MakerCase{"ProcessTooLarge", ".quorvale-part-0123abcd-2147483648-1-Ab3xY9", false},
                      MakerCase{"StartTooLarge", ".quorvale-part-0123abcd-7-18446744073709551616-Ab3xY9", false},
                      MakerCase{"SignedProcess", ".quorvale-part-0123abcd-+7-1-Ab3xY9", false},
                      MakerCase{"ShortRandomPart", ".quorvale-part-0123abcd-7-1-Ab3xY", false},
                      MakerCase{"MoreAfter", ".quorvale-part-0123abcd-7-1-Ab3xY9.jpg", false},
                      MakerCase{"OddRandomPart", ".quorvale-part-0123abcd-7-1-Ab3x-9", false},
                      MakerCase{"OtherPrefix", ".quorvale-tmp-0123abcd-7-1-Ab3xY9", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A path that fits within PATH_MAX, and a name of NAME_MAX bytes, can be
// written whatever length the temporary file's name has.
class LongPathTest : public FileWriterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LongPathTest, TargetsThatFitAreWritten) {
    const std::size_t pathMax = std::size_t(::pathconf("/", _PC_PATH_MAX));
    const std::size_t nameMax = std::size_t(::pathconf(dir_.c_str(), _PC_NAME_MAX));
    const std::string deep = folder_.NestedFolderOfLength(pathMax - 3);
    const std::string longest = deep + "/a";  // PATH_MAX - 1 bytes, the most a path may have
    ASSERT_EQ(longest.size(), pathMax - 1);
    testing::FailingFileOps ops;
    if (GetParam()) ops.unnamedError = EOPNOTSUPP;
    WriteFileAtomically(longest, "replaced", ops);
    WriteFileAtomically(longest, "replaced again", ops);
    EXPECT_EQ(ReadWholeFile(longest), "replaced again");

    const std::string longName = Path(std::string(nameMax, 'n'));
    WriteFileAtomically(longName, "a long name", ops);
    EXPECT_EQ(ReadWholeFile(longName), "a long name");

    AtomicFile fresh(NewFileIn{deep, deep + "/b"}, ops);
    fresh.Write("new");
    EXPECT_EQ(fresh.CommitNew([&](long long k) { return deep + "/" + char('b' + k); }), deep + "/b");
    EXPECT_EQ(ReadWholeFile(deep + "/b"), "new");
    EXPECT_EQ(ListFolder(deep), (std::vector<std::string>{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, LongPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

// A disk that fills up: the error names the file and the cause, and neither
// the file nor any temporary is left.
TEST_F(FileWriterTest, AFullDiskNamesTheFileAndTheCause) {
    testing::SmallTmpfs disk(64);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string target = disk.Path("Animation_100~.gif");
    try {
        WriteFileAtomically(target, std::string(256 << 10, 'x'));
        FAIL() << "expected an error";
    } catch (const FileWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
        EXPECT_EQ(error.Path(), target);
        EXPECT_EQ(error.Reason(), "No space left on device");
    }
    EXPECT_TRUE(ListFolder(disk.Path()).empty());
}

// Space set aside: a full disk says so before anything is written; where a
// file system sets nothing aside the writes go on; the file is as long as
// what was written, whatever was set aside.
TEST_F(FileWriterTest, SpaceSetAsideNamesAFullDiskAtOnce) {
    testing::SmallTmpfs disk(64);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string target = disk.Path("best.ser");
    try {
        AtomicFile file(NewFileIn{disk.Path(), target});
        file.Reserve(256 << 10);
        FAIL() << "expected an error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.Path(), target);
        EXPECT_EQ(error.Reason(), "No space left on device");
    }
    EXPECT_TRUE(ListFolder(disk.Path()).empty());

    testing::FailingFileOps none;
    none.allocateError = EOPNOTSUPP;
    for (FileOps* ops : {&SystemFileOps(), static_cast<FileOps*>(&none)}) {
        AtomicFile file(Path("short.txt"), *ops);
        file.Reserve(1 << 20);
        file.Write("ten bytes!");
        file.StartWriteBack();
        file.Commit();
        EXPECT_EQ(ReadWholeFile(Path("short.txt")), "ten bytes!");
    }
}

}  // namespace
}  // namespace quorvale
