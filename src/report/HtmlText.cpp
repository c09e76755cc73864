#include "report/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include <openssl/evp.h>

namespace quorvale {
namespace {

void AppendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `text` and its code
// point, or 0 when it does not start with one (overlong forms, surrogates
// and values above U+10FFFF are invalid).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool IsNonCharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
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
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, c);
        if (length == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // The first byte alone; the rest is looked at anew, so one bad
            // byte never hides a good character after it.
            AppendByteEscape(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (IsNonCharacter(c)) {
            char hex[16];
            const auto end = std::to_chars(hex, hex + sizeof hex, std::uint32_t(c), 16).ptr;
            std::string digits(hex, end);
            std::transform(digits.begin(), digits.end(), digits.begin(), [](char d) { return char(std::toupper(d)); });
            out += "\\u{" + digits + "}";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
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
