/*
 * Buffers a stream's output for a file descriptor and makes text fit to show on a terminal. In
 * DescriptorOutput, overflow and sync both empty the buffer through Flush, which records a write
 * error in error_. The two escaping functions walk their text one UTF-8 sequence at a time and ask
 * Unsafe about each code point; one writes backslash escapes, the other JSON escapes that parse
 * back to the same text.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace quorvale::cli {

// A short write moves on and tries the rest, and EINTR tries again; a write of 0 bytes counts as
// EIO, so the loop cannot spin. While error_ is set nothing is written, the buffer is emptied all
// the same and the result is false.
bool DescriptorOutput::Flush() {
    const char* data = pbase();
    std::size_t size = std::size_t(pptr() - pbase());
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        size -= std::size_t(n);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type ch) {
    // A successful flush leaves the whole buffer free, so there is room for ch. An eof argument
    // asks only for the flush, and not_eof keeps its result from looking like a failure.
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DescriptorOutput::sync() {
    return Flush() ? 0 : -1;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and
// its code point, or 0 when it is not one (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& point) {
    // The first byte is read unchecked, so text must not be empty; both callers loop only while
    // bytes remain.
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t first = byte(0);
    std::size_t length = 0;
    // The smallest code point that needs this length: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    std::uint32_t least = 0;
    if (first < 0x80) {
        point = first;
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2, point = first & 0x1Fu, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, point = first & 0x0Fu, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, point = first & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29, which
        // is U+00E9.
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

// What a terminal might obey or lay out in another order than the text's.
bool Unsafe(std::uint32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
           (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void AppendEscaped(std::string& out, std::uint8_t byte) {
    switch (byte) {
        case '\a':
            out += "\\a";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\v':
            out += "\\v";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    // Always three octal digits, so a digit that follows cannot be read as part of the escape;
    // 0x1B gives \033.
    out += '\\';
    out += char('0' + (byte >> 6));
    out += char('0' + ((byte >> 3) & 7));
    out += char('0' + (byte & 7));
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t point = 0;
        const std::size_t length = Utf8Sequence(text, point);
        if (length == 0 || Unsafe(point)) {
            // Escaped byte by byte: what a terminal might take for a control.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) AppendEscaped(out, std::uint8_t(text[i]));
            // A malformed sequence gives up just one byte, so a valid character right after it is
            // still recognised.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        // Doubled so that a backslash and an "n" in a name stay distinct from an escaped newline.
        if (point == '\\') out += '\\';
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

std::string EscapeJsonForTerminal(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    while (!json.empty()) {
        std::uint32_t point = 0;
        const std::size_t length = Utf8Sequence(json, point);
        // Below U+0020 JSON escapes itself; outside strings there is only ASCII.
        if (length > 0 && point >= 0x7F && Unsafe(point)) {
            // Holds the six characters and the terminating zero. Unsafe accepts nothing above
            // U+2069, so four hex digits suffice and no surrogate pair is needed.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(point));
            out += escape;
        } else {
            out.append(json.substr(0, length == 0 ? 1 : length));
        }
        json.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

}  // namespace quorvale::cli
