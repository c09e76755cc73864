#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/OutputFile.h"

namespace quorvale {
namespace {

using testing::ReadWholeFile;

namespace fs = std::filesystem;

// What a caller reads back through the descriptor it kept.
std::string ReadFrom(int fd) {
    std::string bytes;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()))) > 0) bytes.append(buffer, std::size_t(n));
    return bytes;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.Valid()); }
    void TearDown() override {
        if (held >= 0) ::close(held);
    }
    // Creates the output empty and keeps it open, as tumbler does.
    void CreateAndHold() {
        held = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(held, 0);
    }
    std::vector<std::string> Names() const { return temp.Names(); }

    const testing::TempFolder temp;
    const fs::path folder = temp.Path();
    const std::string path = temp.Path("thumb.png");
    int held = -1;
    const std::string bytes = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(5000, 'x');
};

TEST_F(OutputFileTest, AnEmptyFileIsFilledInPlaceForTheCallerHoldingIt) {
    CreateAndHold();
    WriteOutputFile(path, bytes);
    EXPECT_EQ(ReadFrom(held), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"thumb.png"});
}

TEST_F(OutputFileTest, AFailedFillLeavesTheFileEmpty) {
    CreateAndHold();
    testing::FailingFileOps full;
    full.failWriteAfterBytes = 1000;
    EXPECT_THROW(WriteOutputFile(path, bytes, full), std::runtime_error);
    EXPECT_EQ(ReadFrom(held), "");
    EXPECT_EQ(Names(), std::vector<std::string>{"thumb.png"});
}

TEST_F(OutputFileTest, OtherTargetsAreReplacedAtomically) {
    // Missing: created.
    WriteOutputFile(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);

    // Not empty: a new file takes the name; what a holder reads is unchanged,
    // and a failed write keeps it.
    held = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    WriteOutputFile(path, "second");
    EXPECT_EQ(ReadWholeFile(path), "second");
    EXPECT_EQ(ReadFrom(held), bytes);
    testing::FailingFileOps full;
    full.failWriteAfterBytes = 3;
    EXPECT_THROW(WriteOutputFile(path, bytes, full), std::runtime_error);
    EXPECT_EQ(ReadWholeFile(path), "second");

    // A link to an empty file: the link is replaced, its target left alone.
    const std::string target = (folder / "target").string();
    std::ofstream{target};
    fs::create_symlink(target, folder / "link.png");
    WriteOutputFile((folder / "link.png").string(), bytes);
    EXPECT_FALSE(fs::is_symlink(folder / "link.png"));
    EXPECT_EQ(fs::file_size(target), 0u);
}

}  // namespace
}  // namespace quorvale
