#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "platform/FileSystem.h"
#include "platform/FileWriter.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorvale-writer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::size_t EntryCount() const { return ListFolder(dir_.string()).size(); }

    fs::path dir_;
};

TEST_F(FileWriterTest, ReplacesAnExistingFileCompletely) {
    WriteFileAtomically(Path("Memo.txt"), "a much longer first version");
    WriteFileAtomically(Path("Memo.txt"), "short");
    EXPECT_EQ(ReadFile(Path("Memo.txt")), "short");
    EXPECT_EQ(EntryCount(), 1u);  // no temporary file left behind
}

TEST_F(FileWriterTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    WriteFileAtomically(Path("a.gif"), "old content");
    testing::FailingFileOps ops;
    ops.failWriteAfterBytes = 3;
    try {
        WriteFileAtomically(Path("a.gif"), "new content that fails", ops);
        FAIL() << "expected a write error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(ReadFile(Path("a.gif")), "old content");
    EXPECT_EQ(EntryCount(), 1u);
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
