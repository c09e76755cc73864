/*
 * Checks how previews are named and how a folder's SER entries are walked. The naming tests are
 * tables of inputs and expected text: the entry rule, the padded counter, the time stamp, and the
 * file name into which the last two go as text. Each folder test fills a fresh temporary folder
 * and drives a cursor over it, which hands out names in byte order until it returns nothing. The
 * cursor's position carries over from step to step while the folder changes underneath.
 */
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "ser/PreviewNaming.h"
#include "ser/SerFolder.h"

namespace quorvale {
namespace {

using testing::LocalTime;
using testing::TempFolder;
using testing::WriteWholeFile;

// Case counts and a stem is not needed: ".ser" qualifies, while "a.SER" and "a.ser " with its
// trailing space do not.
TEST(PreviewNaming, SerEntryIsExactlyDotSerAfterTheLastDot) {
    const struct {
        const char* name;
        bool qualifies;
    } cases[] = {
        {"a.ser", true},  {"b.c.ser", true}, {".ser", true},    {".hidden.ser", true},
        {"a.SER", false}, {"a.Ser", false},  {"a.serx", false}, {"a.ser.jpg", false},
        {"ser", false},   {"a.ser ", false}, {"aser", false},   {"a.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSerEntry(c.name), c.qualifies) << c.name;
}

// The width is a minimum: with 12 files number 7 becomes "07", but with 2 files number 11 keeps
// both its digits. An empty folder still pads to one digit.
TEST(PreviewNaming, CounterIsPaddedToTheDigitsOfTheFileCount) {
    const struct {
        int fileCount;
        int counter;
        const char* text;
    } cases[] = {
        {0, 1, "1"},      {1, 1, "1"},     {9, 9, "9"},       {10, 1, "01"}, {10, 10, "10"},          {12, 7, "07"},
        {99, 100, "100"}, {100, 1, "001"}, {100, 100, "100"}, {2, 11, "11"}, {1000000, 5, "0000005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileCount) + " files, number " + std::to_string(c.counter));
        EXPECT_EQ(FormatCounter(c.counter, PadWidth(c.fileCount)), c.text);
    }
    // The largest int has ten digits; a power of ten grown in an int to count them would overflow
    // here.
    EXPECT_EQ(PadWidth(2147483647), 10);
}

// Odd seconds go down, never up into the next minute: 37 becomes 36 and 59 becomes 58.
TEST(PreviewNaming, TimestampIsLocalHHmmssWithEvenSeconds) {
    const struct {
        int h, m, s;
        const char* text;
    } cases[] = {
        {9, 30, 5, "093004"}, {21, 5, 37, "210536"}, {21, 5, 36, "210536"},
        {0, 0, 0, "000000"},  {0, 0, 1, "000000"},   {23, 59, 59, "235958"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTimestamp(LocalTime(c.h, c.m, c.s)), c.text) << c.text;
}

TEST(PreviewNaming, FileNameCarriesTheDegreeSign) {
    // The literal is split after the sign's two UTF-8 bytes because a hex escape takes every hex
    // digit that follows, and would swallow the 07.
    EXPECT_EQ(PreviewFileName("210536", "07"),
              "SER-Time=210536-N\xC2\xB0"
              "07.jpg");
}

class SerFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    void Touch(const std::string& name) { WriteWholeFile(folder.Path(name), "x"); }

    // Drains the cursor from where it stands, so names already taken by Next are not repeated.
    std::vector<std::string> Walk(SerEntryCursor& cursor) {
        std::vector<std::string> names;
        while (auto e = cursor.Next()) names.push_back(e->Name);
        return names;
    }

    TempFolder folder;
};

TEST_F(SerFolderTest, CountsAndWalksEveryKindOfSerEntryInNameOrder) {
    for (const char* name : {"e.ser", "a.ser", "B.SER", "c.Ser", "d.serx", ".hidden.ser", "b.c.ser", "Memo.txt"})
        Touch(name);
    std::filesystem::create_directory(folder.Path("x.ser"));
    // The link's target does not exist, so an entry must count by its name alone, without being
    // followed.
    std::filesystem::create_symlink("nowhere", folder.Path("link.ser"));
    SerEntryCursor cursor(folder.Path());
    // Four of the eight files qualify; the directory and the link make six.
    EXPECT_EQ(cursor.Count(), 6);
    EXPECT_EQ(Walk(cursor),
              (std::vector<std::string>{".hidden.ser", "a.ser", "b.c.ser", "e.ser", "link.ser", "x.ser"}));
}

TEST_F(SerFolderTest, MissingFolderHasNoEntries) {
    SerEntryCursor cursor(folder.Path("absent"));
    EXPECT_EQ(cursor.Count(), 0);
    EXPECT_FALSE(cursor.Next());
}

TEST_F(SerFolderTest, WalkSeesTheFolderAsItIsAtEachStep) {
    for (const char* name : {"b.ser", "d.ser", "f.ser"}) Touch(name);
    SerEntryCursor cursor(folder.Path());
    ASSERT_EQ(cursor.Next()->Name, "b.ser");
    Touch("a.ser");                                 // behind the walk: not found
    Touch("c.ser");                                 // ahead of it: found
    std::filesystem::remove(folder.Path("d.ser"));  // removed: not found
    // The walk goes on from the last name given, "b.ser", so "a.ser" sorts behind it and is passed
    // over.
    EXPECT_EQ(Walk(cursor), (std::vector<std::string>{"c.ser", "f.ser"}));
}

// The folder is listed once, and again only when a SER entry comes or goes
// or the folder itself is replaced: the previews and logs written between
// steps do not count.
TEST_F(SerFolderTest, ListsAgainOnlyWhenTheSerEntriesChange) {
    for (const char* name : {"a.ser", "b.ser", "c.ser", "d.ser"}) Touch(name);
    SerEntryCursor cursor(folder.Path());
    EXPECT_EQ(cursor.Count(), 4);
    ASSERT_EQ(cursor.Next()->Name, "a.ser");
    Touch("SER-Time=120000-N1.jpg");
    Touch("Memo.txt");
    ASSERT_EQ(cursor.Next()->Name, "b.ser");
    EXPECT_EQ(cursor.Listings(), 1u);

    // A dot sorts before the digit 2, so "b2.ser" comes right after "b.ser" and is the next step.
    Touch("b2.ser");
    ASSERT_EQ(cursor.Next()->Name, "b2.ser");
    EXPECT_EQ(cursor.Listings(), 2u);
    std::filesystem::rename(folder.Path("d.ser"), folder.Path("d.jpg"));
    ASSERT_EQ(cursor.Next()->Name, "c.ser");
    EXPECT_EQ(cursor.Listings(), 3u);

    // Another folder in its place, made while nothing watched it.
    std::filesystem::rename(folder.Path(), folder.Path() + "-old");
    std::filesystem::create_directory(folder.Path());
    Touch("e.ser");
    // The place in the walk outlives the change of folder: "e.ser" is found because it sorts after
    // "c.ser".
    EXPECT_EQ(Walk(cursor), std::vector<std::string>{"e.ser"});
    std::filesystem::remove_all(folder.Path() + "-old");
}

TEST_F(SerFolderTest, EntryCarriesItsModificationTime) {
    Touch("t.ser");
    const std::time_t when = LocalTime(9, 30, 5);
    // The first time is the access time, the second the modification time; both are whole seconds,
    // so the comparison below can be exact.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("t.ser").c_str(), times, 0), 0);
    SerEntryCursor cursor(folder.Path());
    const auto entry = cursor.Next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->ModifiedTime, when);
}

}  // namespace
}  // namespace quorvale
