#include "report/HtmlText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <openssl/evp.h>

#include "platform/TextEncoding.h"

namespace quorvale {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the character at the start of valid UTF-8 `text` when it is
// one a page may not carry (a browser drops or flags it): a C0 or C1
// control, DEL or a non-character; or a bidirectional control, which would
// turn the rest of a name, and the text after it, around (a name ending in
// "gpj.exe" shown as "exe.jpg"); 0 for any other.
std::size_t UnfitCharacter(std::string_view text) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 1;
    if (lead == 0xC2 && byte(1) < 0xA0) return 2;
    // U+061C, the Arabic letter mark.
    if (lead == 0xD8 && byte(1) == 0x9C) return 2;
    // U+200E and U+200F, U+202A to U+202E, U+2066 to U+2069: marks,
    // embeddings, overrides and isolates.
    if (lead == 0xE2 &&
        ((byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE))) ||
         (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9)))
        return 3;
    // U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
    if (lead == 0xEF && ((byte(1) == 0xB7 && byte(2) >= 0x90 && byte(2) <= 0xAF) ||
                         (byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF))))
        return 3;
    // The last two code points of planes 1 to 16.
    if (lead >= 0xF0 && (byte(1) & 0x0F) == 0x0F && byte(2) == 0xBF && (byte(3) == 0xBE || byte(3) == 0xBF)) return 4;
    return 0;
}

std::string Escaped(std::string_view text, bool attribute) {
    const std::string printable = PrintableUtf8(text);
    std::string out;
    out.reserve(printable.size());
    for (const char c : printable) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\'':
                out += attribute ? "&#39;" : "'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string PrintableUtf8(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        if (const std::size_t unfit = UnfitCharacter(std::string_view(valid).substr(i))) {
            out += kReplacement;
            i += unfit;
        } else {
            out += valid[i++];
        }
    }
    return out;
}

std::string HtmlText(std::string_view text) {
    return Escaped(text, false);
}

std::string HtmlAttribute(std::string_view text) {
    return Escaped(text, true);
}

std::string DataUri(std::string_view mediaType, std::span<const unsigned char> bytes) {
    std::string out = "data:" + std::string(mediaType) + ";base64,";
    // OpenSSL takes an int length; whole 3-byte groups per call keep the
    // pieces joinable.
    constexpr std::size_t kChunk = 3 << 20;
    std::string encoded;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t size = std::min(kChunk, bytes.size() - at);
        encoded.resize((size + 2) / 3 * 4 + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes.data() + at,
                                            static_cast<int>(size));
        out.append(encoded.data(), std::size_t(written));
    }
    return out;
}

std::string DataUri(std::string_view mediaType, std::string_view bytes) {
    return DataUri(mediaType, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string FixedNumber(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // A small negative number rounded to zero shows as zero.
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

std::string SignificantNumber(double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace quorvale
