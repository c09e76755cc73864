// Names on the page: markup stays text, bytes that are not UTF-8 show.

#include <string>

#include <gtest/gtest.h>

#include "report/HtmlText.h"

namespace quorvale::testing {
namespace {

struct TextCase {
    std::string name;
    std::string input;
    std::string text;       // HtmlText
    std::string attribute;  // HtmlAttribute
};

// U+FFFD, and text that stays as it is: a degree sign, CJK, an emoji.
#define FFFD "\xEF\xBF\xBD"
const std::string kUtf8 = "N\xC2\xB0 7 \xE6\x9C\xA8\xE6\x98\x9F \xF0\x9F\x94\xAD";

class PageText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PageText, EscapedAndPrintable) {
    EXPECT_EQ(HtmlText(GetParam().input), GetParam().text);
    EXPECT_EQ(HtmlAttribute(GetParam().input), GetParam().attribute);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PageText,
    ::testing::Values(
        TextCase{"plain", "Jupiter_2024-03-09.ser", "Jupiter_2024-03-09.ser", "Jupiter_2024-03-09.ser"},
        TextCase{"markup", "<b>x.ser", "&lt;b&gt;x.ser", "&lt;b&gt;x.ser"},
        TextCase{"ampersand_and_quotes", "a&b \"c\" 'd'", "a&amp;b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
        TextCase{"utf8_kept", kUtf8, kUtf8, kUtf8},
        TextCase{"latin1_byte", "caf\xE9.ser", "caf" FFFD ".ser", "caf" FFFD ".ser"},
        TextCase{"cut_sequence_then_markup", "\xE2\x82<", FFFD FFFD "&lt;", FFFD FFFD "&lt;"},
        TextCase{"controls", std::string("a\0b\x1B[1m\x7F\n", 9), "a" FFFD "b" FFFD "[1m" FFFD FFFD,
                 "a" FFFD "b" FFFD "[1m" FFFD FFFD},
        TextCase{"c1_control", "x\xC2\x85y", "x" FFFD "y", "x" FFFD "y"},
        TextCase{"non_characters", "\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBE", FFFD FFFD FFFD, FFFD FFFD FFFD},
        // A right-to-left override would show "Io_gpj.ser" as "Io_res.jpg";
        // marks, embeddings and isolates go as well, their neighbours stay.
        TextCase{"right_to_left_override", "Io_\xE2\x80\xAEgpj.ser", "Io_" FFFD "gpj.ser", "Io_" FFFD "gpj.ser"},
        TextCase{"bidirectional_controls",
                 "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9",
                 FFFD FFFD FFFD FFFD FFFD FFFD FFFD, FFFD FFFD FFFD FFFD FFFD FFFD FFFD},
        TextCase{"their_neighbours", "\xD8\x9B\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                 "\xD8\x9B\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                 "\xD8\x9B\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        // The ends of each range and what lies just outside: U+001F and DEL
        // go, space and "~" stay; U+0080 and U+009F go, U+00A0 stays.
        TextCase{"control_range_ends", "\x1F \x7E\x7F", FFFD " ~" FFFD, FFFD " ~" FFFD},
        TextCase{"c1_range_ends", "\xC2\x80\xC2\x9F\xC2\xA0", FFFD FFFD "\xC2\xA0", FFFD FFFD "\xC2\xA0"},
        // U+FDD0 and U+FDEF go, U+FDCF and U+FDF0 stay; U+FFFD itself stays.
        TextCase{"non_character_range_ends", "\xEF\xB7\x8F\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0\xEF\xBF\xBD",
                 "\xEF\xB7\x8F" FFFD FFFD "\xEF\xB7\xB0" FFFD, "\xEF\xB7\x8F" FFFD FFFD "\xEF\xB7\xB0" FFFD},
        // U+1FFFE, U+1FFFF and U+10FFFF go; U+1FFFD stays.
        TextCase{"plane_non_characters", "\xF0\x9F\xBF\xBE\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF\xF0\x9F\xBF\xBD",
                 FFFD FFFD FFFD "\xF0\x9F\xBF\xBD", FFFD FFFD FFFD "\xF0\x9F\xBF\xBD"},
        // An overlong "/", a surrogate, a code point past U+10FFFF: one
        // U+FFFD per byte.
        TextCase{"invalid_sequences", "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
                 FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD, FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD FFFD}),
    [](const auto& info) { return info.param.name; });

TEST(DataUri, Base64OfEveryTailLength) {
    EXPECT_EQ(DataUri("image/png", std::string_view("")), "data:image/png;base64,");
    EXPECT_EQ(DataUri("image/png", std::string_view("a")), "data:image/png;base64,YQ==");
    EXPECT_EQ(DataUri("image/png", std::string_view("ab")), "data:image/png;base64,YWI=");
    EXPECT_EQ(DataUri("image/jpeg", std::string_view("abc\xFF")), "data:image/jpeg;base64,YWJj/w==");
}

TEST(DataUri, LongerThanOnePieceJoinsSeamlessly) {
    const std::string bytes((3u << 20) + 2, '\0');
    const std::string uri = DataUri("x/y", bytes);
    const std::string prefix = "data:x/y;base64,";
    ASSERT_EQ(uri.size(), prefix.size() + (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(uri.find_first_not_of('A', prefix.size()), uri.size() - 1);
    EXPECT_EQ(uri.substr(uri.size() - 4), "AAA=");
}

TEST(Numbers, PointNotationWhateverTheLocale) {
    EXPECT_EQ(FixedNumber(12.345, 1), "12.3");
    EXPECT_EQ(FixedNumber(-0.04, 1), "0.0");
    EXPECT_EQ(FixedNumber(3, 2), "3.00");
    EXPECT_EQ(SignificantNumber(0.0123456, 3), "0.0123");
    EXPECT_EQ(SignificantNumber(1234567, 3), "1.23e+06");
}

}  // namespace
}  // namespace quorvale::testing
