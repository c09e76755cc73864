// What a watched night keeps between captures: Memo.txt, saved piece by
// piece, is the file `previews` writes for the same lines, in either of the
// log's code pages.

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "watch/WatchNight.h"

namespace quorvale::testing {
namespace {

class MemoPieces : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(MemoPieces, AreTheWholeLogAsPreviewsWritesIt) {
    TempFolder dir;
    Workers workers(1);
    WatchNight night({dir.Path(), dir.Path(), false, "test"}, workers);
    // A name in another encoding, an accent, a symbol outside Windows-1252.
    const std::vector<std::vector<std::string>> pieces = {
        {"✨ Applying image processing..."},
        {"Processing SER file: /night/caf\xE9.ser", "Detected Width: 4 | Height: 2 | Pixel Depth: 8"},
        {"Processing SER file: /night/Jupiter \xC3\xA9t\xC3\xA9.ser"}};
    std::string all;
    for (const auto& lines : pieces) {
        night.Log(lines);
        for (const std::string& line : lines) all += line + "\r\n";
        night.SaveMemo();
        EXPECT_EQ(ReadWholeFile(dir.Path("Memo.txt")), EncodeLogText(Utf8ToUtf16(all), SystemAnsiCodePage()));
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, MemoPieces, ::testing::Values("C.UTF-8", "C"), [](const auto& info) {
    return std::string(std::string_view(info.param) == "C" ? "Windows1252" : "Utf8");
});

}  // namespace
}  // namespace quorvale::testing
