/*
 * Exercises the path and folder helpers against real entries in a temporary folder, and against
 * plain strings where no disk access is needed. The last test covers opening: a regular file
 * yields a descriptor the caller must close, while anything else throws an error naming the path
 * and the reason.
 */
#include <filesystem>
#include <fstream>

#include <stdexcept>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "../support/TempFolder.h"

#include "platform/FileSystem.h"

namespace quorvale {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

TEST(FileSystem, ListsEveryEntryKindSortedByName) {
    TempFolder folder;
    folder.Touch("b.ser");
    folder.Touch(".hidden");
    folder.Touch("A.jpg");
    fs::create_directory(fs::path(folder.Path()) / "x.ser");

    // Order is by byte value: '.' (0x2E), then 'A' (0x41), then 'b' (0x62), so capitals come
    // before small letters. Hidden files and folders count as entries.
    EXPECT_EQ(ListFolder(folder.Path()), (std::vector<std::string>{".hidden", "A.jpg", "b.ser", "x.ser"}));
}

TEST(FileSystem, MissingFolderListsNothing) {
    EXPECT_TRUE(ListFolder("/nonexistent-quorvale-folder").empty());
}

TEST(FileSystem, ExtensionsAndPaths) {
    EXPECT_EQ(ExtractFileExt("b.c.ser"), ".ser");
    EXPECT_EQ(ExtractFileExt("noext"), "");
    EXPECT_EQ(ExtractFileExt("a.SER"), ".SER");
    EXPECT_EQ(ExtractFileName("/data/night1/m42.jpg"), "m42.jpg");
    EXPECT_EQ(ExtractFileName("m42.jpg"), "m42.jpg");
    EXPECT_TRUE(HasExtensionIgnoringCase("m42.JPG", "jpg"));
    EXPECT_TRUE(HasExtensionIgnoringCase("m42.jpg", "JPG"));
    EXPECT_FALSE(HasExtensionIgnoringCase("m42.jpeg", "JPG"));
    // The dot is required: a name that merely equals or ends in the letters does not match.
    EXPECT_FALSE(HasExtensionIgnoringCase("jpg", "jpg"));
    EXPECT_FALSE(HasExtensionIgnoringCase("xjpg", "jpg"));
    EXPECT_EQ(JoinPath("/data/night1", "m42.jpg"), "/data/night1/m42.jpg");
}

TEST(FileSystem, FileExistsIsFalseForFolders) {
    TempFolder folder;
    folder.Touch("f");
    EXPECT_TRUE(FileExists(JoinPath(folder.Path(), "f")));
    EXPECT_FALSE(FileExists(folder.Path()));
    EXPECT_TRUE(DirectoryExists(folder.Path()));
    EXPECT_FALSE(DirectoryExists(JoinPath(folder.Path(), "f")));
    EXPECT_FALSE(DirectoryExists(""));
}

TEST(FileSystem, OpeningForReadingRefusesWhatIsNotARegularFile) {
    TempFolder folder;
    folder.Touch("f.ser");
    const std::string fifo = JoinPath(folder.Path(), "pipe.ser");
    // A FIFO with no writer, which a plain blocking open for reading would wait on forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const int fd = OpenRegularFileForReading(JoinPath(folder.Path(), "f.ser"));
    EXPECT_GE(fd, 0);
    ::close(fd);

    const struct {
        std::string path;
        std::string reason;
    } refused[] = {{folder.Path(), "Is a directory"},
                   {JoinPath(folder.Path(), "missing.ser"), "No such file or directory"},
                   {fifo, "Not a regular file"},  // must not block waiting for a writer
                   {"/dev/null", "Not a regular file"}};
    // ADD_FAILURE records and continues, so one wrongly opened path does not hide the remaining
    // cases.
    for (const auto& c : refused) {
        try {
            ::close(OpenRegularFileForReading(c.path));
            ADD_FAILURE() << c.path << " was opened";
        } catch (const std::runtime_error& error) {
            // The whole text is compared, so path, wording and reason are all fixed by this test.
            EXPECT_EQ(std::string(error.what()), c.path + ": cannot open: " + c.reason);
        }
    }
}

}  // namespace
}  // namespace quorvale
