#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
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

class FileWriterFaultTest : public FileWriterTest, public ::testing::WithParamInterface<FaultCase> {};

// Whichever step fails, the old file stays as it was and no temporary file is
// left behind.
TEST_P(FileWriterFaultTest, KeepsTheOldFileAndLeavesNoTemporary) {
    WriteFileAtomically(Path("a.gif"), "old content");
    testing::FailingFileOps ops;
    GetParam().inject(ops);
    try {
        WriteFileAtomically(Path("a.gif"), "new content that fails", ops);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().cannotCreate
                                                 ? "Cannot create file \"" + Path("a.gif") + "\". Input/output error"
                                                 : std::string("Stream write error"));
    }
    EXPECT_EQ(ReadWholeFile(Path("a.gif")), "old content");
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileWriterFaultTest,
    ::testing::Values(FaultCase{"Write", [](testing::FailingFileOps& ops) { ops.failWriteAfterBytes = 3; }, false},
                      FaultCase{"Sync", [](testing::FailingFileOps& ops) { ops.failSync = true; }, false},
                      FaultCase{"Close", [](testing::FailingFileOps& ops) { ops.failClose = true; }, false},
                      FaultCase{"Rename", [](testing::FailingFileOps& ops) { ops.failRename = true; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A power cut leaves the old file or the new one whole: the data reaches the
// disk before the name points at it, and the folder after.
TEST_F(FileWriterTest, FlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    testing::FailingFileOps ops;
    WriteFileAtomically(Path("Memo.txt"), "log", ops);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"open file", "write", "sync", "close", "rename", "open folder",
                                                   "sync", "close"}));
    EXPECT_EQ(ReadWholeFile(Path("Memo.txt")), "log");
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
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"close", "rename", "open folder", "sync", "close"}));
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
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"sync", "close", "rename", "open folder", "sync", "close"}));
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

TEST_F(FileWriterTest, AFolderOfTheTargetNameCannotBeReplaced) {
    fs::create_directory(dir_ / "Animation_25~.gif");
    EXPECT_THROW(WriteFileAtomically(Path("Animation_25~.gif"), "GIF87a"), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(dir_ / "Animation_25~.gif"));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileWriterTest, AbandonedWriterDiscardsItsTemporary) {
    {
        AtomicFile file(Path("preview.jpg"));
        file.Write("partial");
        EXPECT_EQ(EntryCount(), 1u);
        EXPECT_FALSE(fs::exists(dir_ / "preview.jpg"));
    }
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(FileWriterTest, EmptyContentGivesAnEmptyFile) {
    WriteFileAtomically(Path("empty.txt"), "");
    EXPECT_TRUE(fs::exists(dir_ / "empty.txt"));
    EXPECT_EQ(fs::file_size(dir_ / "empty.txt"), 0u);
}

}  // namespace
}  // namespace quorvale
