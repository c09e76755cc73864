// Output naming of the export and the reading of the divisor text.

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include "gif/GifNaming.h"

namespace quorvale {
namespace {

// Checks two naming helpers through tables: one turns divisor text into a percentage label, the
// other picks a free .gif path from a base path and a divisor. Each row of a table becomes a test
// of its own, and its struct carries the input and the expected result to the test body through
// GetParam. The second table runs against real files in a temporary folder, because its result
// depends on what already exists there.
struct PercentCase {
    const char* text;
    const char* expected;
};

class Percentage : public ::testing::TestWithParam<PercentCase> {};

TEST_P(Percentage, Converts) {
    // The label is 100 div N with the remainder dropped, so 3 gives 33~ and 6 gives 16~. From 101
    // up the quotient is 0, which still counts as a valid label and not as an error.
    EXPECT_EQ(ConvertToPercentage(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Percentage,
                         ::testing::Values(PercentCase{"1", "100~"}, PercentCase{"2", "50~"}, PercentCase{"3", "33~"},
                                           PercentCase{"4", "25~"}, PercentCase{"5", "20~"}, PercentCase{"6", "16~"},
                                           PercentCase{"7", "14~"}, PercentCase{"8", "12~"}, PercentCase{"9", "11~"},
                                           PercentCase{"10", "10~"}, PercentCase{"100", "1~"}, PercentCase{"101", "0~"},
                                           PercentCase{"200", "0~"}, PercentCase{"2147483647", "0~"},
                                           PercentCase{"+4", "25~"}, PercentCase{"007", "14~"},
                                           // Not above 0, or not a whole number in the signed 32-bit range.
                                           PercentCase{"0", "Erreur"}, PercentCase{"-0", "Erreur"},
                                           PercentCase{"-5", "Erreur"}, PercentCase{"", "Erreur"},
                                           PercentCase{"abc", "Erreur"}, PercentCase{"-", "Erreur"},
                                           PercentCase{"+", "Erreur"}, PercentCase{"+-4", "Erreur"},
                                           PercentCase{"4a", "Erreur"}, PercentCase{"1.5", "Erreur"},
                                           PercentCase{" 4", "Erreur"}, PercentCase{"4 ", "Erreur"},
                                           PercentCase{"0x10", "Erreur"}, PercentCase{"2147483648", "Erreur"},
                                           PercentCase{"99999999999999999999", "Erreur"}));

struct UniqueCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> files;    // existing files in the folder
    std::vector<std::string> folders;  // existing sub-folders
    std::optional<int> divisor;        // nothing: the field's text was no number
    const char* expected;
};

class UniqueName : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(UniqueName, TakesTheFirstFreeName) {
    const testing::TempFolder dir;
    // The stream is a temporary, closed at the end of the statement, so each file exists before
    // the name is asked for.
    for (const auto& f : GetParam().files) std::ofstream(dir.Path(f)) << "x";
    for (const auto& f : GetParam().folders) std::filesystem::create_directory(dir.Path(f));
    // The lowest free number wins: with _100~.gif and _100~[2].gif present, divisor 1 gives [1].
    // Numbering belongs to the name with its percentage, so divisor 4 still gets a plain _25~.gif
    // beside them.
    EXPECT_EQ(GenerateUniqueFilename(dir.Path("Animation"), GetParam().divisor), dir.Path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueName,
    ::testing::Values(
        UniqueCase{"EmptyFolder", {}, {}, 1, "Animation_100~.gif"},
        UniqueCase{"SecondExport", {"Animation_100~.gif"}, {}, 1, "Animation_100~[1].gif"},
        UniqueCase{"ThirdExport", {"Animation_100~.gif", "Animation_100~[1].gif"}, {}, 1, "Animation_100~[2].gif"},
        UniqueCase{"GapIsFilled", {"Animation_100~.gif", "Animation_100~[2].gif"}, {}, 1, "Animation_100~[1].gif"},
        UniqueCase{"ReducedCountsApart", {"Animation_100~.gif", "Animation_100~[1].gif"}, {}, 4, "Animation_25~.gif"},
        UniqueCase{"ReducedSecond", {"Animation_25~.gif"}, {}, 4, "Animation_25~[1].gif"},
        // A folder does not count as a taken name.
        UniqueCase{"FolderNotTaken", {}, {"Animation_25~.gif"}, 4, "Animation_25~.gif"},
        UniqueCase{"BadFactor", {}, {}, std::nullopt, "Animation_Erreur.gif"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvale
