// Image entries, their groups and the names an index takes.
#include "index/ImageIndex.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorvale {
namespace {

// Checks how an image entry is written as text, how a list of entries is split into groups by
// size, and how file names are picked by extension. The tests work on values in memory and create
// no files, so the paths are plain strings.
TEST(ImageEntryTest, ShowsAsSizeKeyEqualsPath) {
    // The path holds an = of its own, so in the full text only the first = separates the size from
    // the path.
    const ImageEntry entry{1920, 1080, "/captures/SER-Time=21h04-N°1.jpg"};
    EXPECT_EQ(entry.SizeKey(), "1920x1080");
    EXPECT_EQ(entry.Text(), "1920x1080=/captures/SER-Time=21h04-N°1.jpg");
}

struct GroupCase {
    const char* name;
    std::vector<std::pair<int, int>> sizes;
    // Index of the first entry of each run; an empty list has no starts.
    std::vector<int> starts;
};

class GroupStartsTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupStartsTest, GroupsAreContiguousRuns) {
    std::vector<ImageEntry> entries;
    // Numbered paths make every entry different, so entries can share a group only through their
    // width and height.
    for (std::size_t i = 0; i < GetParam().sizes.size(); ++i)
        entries.push_back({GetParam().sizes[i].first, GetParam().sizes[i].second, "/f/" + std::to_string(i) + ".jpg"});
    EXPECT_EQ(GroupStartsOf(entries), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupStartsTest,
    ::testing::Values(GroupCase{"none", {}, {}}, GroupCase{"one", {{640, 480}}, {0}},
                      GroupCase{"same_size", {{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}, {0}},
                      // A size that comes back after another forms a new group.
                      GroupCase{"returning_size", {{640, 480}, {640, 480}, {800, 600}, {640, 480}}, {0, 2, 3}},
                      GroupCase{"alternating", {{1, 2}, {2, 1}, {1, 2}, {2, 1}}, {0, 1, 2, 3}},
                      // 10x1 and 1x10 differ.
                      GroupCase{"transposed", {{10, 1}, {1, 10}, {1, 10}}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatchingNamesTest, ExtensionMatchesIgnoringCaseOnly) {
    const std::vector<std::string> listing = {"a.jpg",     "b.JPG", "c.Jpg", "d.jpeg",        "e.png",
                                              "f.jpg.txt", "g.jpg", "jpg",   "SER-Time=1.jpg"};
    // Matches keep the listing's order and their own spelling. Only the last extension counts,
    // which leaves out f.jpg.txt, and a bare jpg without a dot has none.
    EXPECT_EQ(MatchingNames(listing, "JPG"),
              (std::vector<std::string>{"a.jpg", "b.JPG", "c.Jpg", "g.jpg", "SER-Time=1.jpg"}));
    EXPECT_EQ(MatchingNames(listing, "PNG"), (std::vector<std::string>{"e.png"}));
}

}  // namespace
}  // namespace quorvale
