/*
 * Compares EncodeLogText with exact bytes: each table row holds a UTF-16 text, a code page and the
 * bytes expected, and one parameterised test runs them all. The Windows-1252 rows carry no byte
 * order mark, and characters outside the code page become a near letter or a question mark. The
 * UTF-8 rows begin with EF BB BF, even for an empty text.
 */
#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace quorvale {
namespace {

struct EncodingCase {
    const char* name;
    std::u16string text;
    CodePage codePage;
    std::string bytes;
};

class LogEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(LogEncoding, EncodesAsTheLogFilesExpect) {
    EXPECT_EQ(EncodeLogText(GetParam().text, GetParam().codePage), GetParam().bytes);
}

// The expected bytes after \xF3 start a new literal because a hex escape swallows every hex digit
// that follows, and the d would join it. U+1F4C2 is two UTF-16 units but must give one question
// mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogEncoding,
    ::testing::Values(EncodingCase{"EmptyAnsiHasNoMark", u"", CodePage::Windows1252, ""},
                      EncodingCase{"EmptyUtf8IsJustTheMark", u"", CodePage::Utf8, "\xEF\xBB\xBF"},
                      EncodingCase{"WesternCharactersAreSingleBytes", u"N\u00B0 \u2014 \u00E9\r\n",
                                   CodePage::Windows1252, "N\xB0 \x97 \xE9\r\n"},
                      EncodingCase{"StopSignBecomesQuestionMark", u"\u26D4 No valid image groups found.\r\n",
                                   CodePage::Windows1252, "? No valid image groups found.\r\n"},
                      EncodingCase{"EmojiPairIsOneQuestionMark", u"\U0001F4C2 x", CodePage::Windows1252, "? x"},
                      EncodingCase{"BestFitDropsMarks", u"\u0141\u00F3d\u017A \u2212 \u0103", CodePage::Windows1252,
                                   "L\xF3"
                                   "dz - a"},
                      EncodingCase{"EuroAndQuotesAreInTheCodePage", u"\u20AC\u201C\u201D", CodePage::Windows1252,
                                   "\x80\x93\x94"},
                      EncodingCase{"Utf8KeepsEverything", u"\u26D4 \U0001F4C2 \u00E9\r\n", CodePage::Utf8,
                                   "\xEF\xBB\xBF\xE2\x9B\x94 \xF0\x9F\x93\x82 \xC3\xA9\r\n"},
                      EncodingCase{"LoneSurrogateIsReplaced", std::u16string(1, char16_t(0xD800)), CodePage::Utf8,
                                   "\xEF\xBB\xBF\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvale
