// Text for the saved log (the input as UTF-16, two bytes a character, low
// byte first) through the encoder for both code pages, checked against
// glibc's iconv:
//  - UTF-8: the byte-order mark, then text that decodes back to the input
//    with every lone surrogate replaced by U+FFFD;
//  - Windows-1252: one byte per character (a surrogate pair is one "?"),
//    and every character the code page holds becomes its own byte.

#include <cstddef>
#include <cstdint>
#include <string>

#include <iconv.h>

#include "FuzzSupport.h"
#include "platform/TextEncoding.h"

namespace {

using namespace quorvale;
using fuzzing::Fail;

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Converts with a descriptor opened once; false when iconv refuses.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == std::size_t(-1)) return false;
    out.resize(out.size() - dstLeft);
    return true;
}

std::string AsUtf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const iconv_t fromUtf8 = iconv_open("UTF-16LE", "UTF-8");
    static const iconv_t toCp1252 = iconv_open("WINDOWS-1252", "UTF-16LE");
    if (fromUtf8 == iconv_t(-1) || toCp1252 == iconv_t(-1)) Fail("iconv lacks a code page");

    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);

    std::u16string repaired = text;
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (IsHigh(repaired[i]) && i + 1 < repaired.size() && IsLow(repaired[i + 1])) {
            ++pairs;
            ++i;
        } else if (IsHigh(repaired[i]) || IsLow(repaired[i])) {
            repaired[i] = 0xFFFD;
        }
    }

    const std::string utf8 = EncodeLogText(text, CodePage::Utf8);
    std::string decoded;
    if (utf8.rfind("\xEF\xBB\xBF", 0) != 0) Fail("UTF-8 without its byte-order mark");
    if (!Convert(fromUtf8, utf8.substr(3), decoded)) Fail("the UTF-8 text is not well formed");
    if (decoded != AsUtf16Bytes(repaired)) Fail("the UTF-8 text does not decode to the input");

    const std::string ansi = EncodeLogText(text, CodePage::Windows1252);
    if (ansi.size() != text.size() - pairs) Fail("Windows-1252 text of the wrong length");
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++out) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            if (ansi[out] != '?') Fail("a surrogate pair is not one question mark");
            ++i;
            continue;
        }
        std::string byte;
        if (!IsHigh(text[i]) && !IsLow(text[i]) && Convert(toCp1252, AsUtf16Bytes(std::u16string(1, text[i])), byte) &&
            byte.size() == 1 && ansi[out] != byte[0])
            Fail("a character of the code page is not its own byte");
    }
    return 0;
}
