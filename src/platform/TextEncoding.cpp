/*
 * Converts text between UTF-8 and UTF-16 and encodes log text as UTF-8 or Windows-1252. Incoming
 * UTF-8 passes through one strict decoder, shared by Utf8ToUtf16 and ValidUtf8, so both replace
 * the same bad bytes with U+FFFD. EncodeLogText goes the other way: it pairs surrogates itself,
 * then writes UTF-8 bytes or looks up the nearest Windows-1252 byte. Bad input is replaced, not
 * reported as an error.
 */
#include "platform/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <langinfo.h>

namespace quorvale {
namespace {

// clang-format off
// Code points of Windows-1252 bytes 0x80..0x9F; 0 marks the five unused bytes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// `to` is a Windows-1252 byte, not always ASCII: U+2205 maps to 0xD8, the letter Ø.
struct BestFit {
    char16_t from;
    char to;
};

// Best-fit stand-ins for common characters the code page lacks, sorted by
// code point: Latin letters lose their marks, typographic marks become ASCII.
constexpr BestFit kBestFit[] = {
    {0x0100, 'A'}, {0x0101, 'a'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0104, 'A'}, {0x0105, 'a'},
    {0x0106, 'C'}, {0x0107, 'c'}, {0x0108, 'C'}, {0x0109, 'c'}, {0x010A, 'C'}, {0x010B, 'c'},
    {0x010C, 'C'}, {0x010D, 'c'}, {0x010E, 'D'}, {0x010F, 'd'}, {0x0110, 'D'}, {0x0111, 'd'},
    {0x0112, 'E'}, {0x0113, 'e'}, {0x0114, 'E'}, {0x0115, 'e'}, {0x0116, 'E'}, {0x0117, 'e'},
    {0x0118, 'E'}, {0x0119, 'e'}, {0x011A, 'E'}, {0x011B, 'e'}, {0x011C, 'G'}, {0x011D, 'g'},
    {0x011E, 'G'}, {0x011F, 'g'}, {0x0120, 'G'}, {0x0121, 'g'}, {0x0122, 'G'}, {0x0123, 'g'},
    {0x0124, 'H'}, {0x0125, 'h'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0128, 'I'}, {0x0129, 'i'},
    {0x012A, 'I'}, {0x012B, 'i'}, {0x012C, 'I'}, {0x012D, 'i'}, {0x012E, 'I'}, {0x012F, 'i'},
    {0x0130, 'I'}, {0x0131, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x0137, 'k'},
    {0x0139, 'L'}, {0x013A, 'l'}, {0x013B, 'L'}, {0x013C, 'l'}, {0x013D, 'L'}, {0x013E, 'l'},
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0143, 'N'}, {0x0144, 'n'}, {0x0145, 'N'}, {0x0146, 'n'},
    {0x0147, 'N'}, {0x0148, 'n'}, {0x014C, 'O'}, {0x014D, 'o'}, {0x014E, 'O'}, {0x014F, 'o'},
    {0x0150, 'O'}, {0x0151, 'o'}, {0x0154, 'R'}, {0x0155, 'r'}, {0x0156, 'R'}, {0x0157, 'r'},
    {0x0158, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x015B, 's'}, {0x015C, 'S'}, {0x015D, 's'},
    {0x015E, 'S'}, {0x015F, 's'}, {0x0162, 'T'}, {0x0163, 't'}, {0x0164, 'T'}, {0x0165, 't'},
    {0x0166, 'T'}, {0x0167, 't'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x016A, 'U'}, {0x016B, 'u'},
    {0x016C, 'U'}, {0x016D, 'u'}, {0x016E, 'U'}, {0x016F, 'u'}, {0x0170, 'U'}, {0x0171, 'u'},
    {0x0172, 'U'}, {0x0173, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'}, {0x0177, 'y'},
    {0x0179, 'Z'}, {0x017A, 'z'}, {0x017B, 'Z'}, {0x017C, 'z'}, {0x0180, 'b'}, {0x0189, 'D'},
    {0x0191, 'F'}, {0x0197, 'I'}, {0x019A, 'l'}, {0x019F, 'O'}, {0x01A0, 'O'}, {0x01A1, 'o'},
    {0x01AB, 't'}, {0x01AE, 'T'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x01B6, 'z'}, {0x01CD, 'A'},
    {0x01CE, 'a'}, {0x01CF, 'I'}, {0x01D0, 'i'}, {0x01D1, 'O'}, {0x01D2, 'o'}, {0x01D3, 'U'},
    {0x01D4, 'u'}, {0x02B9, '\''}, {0x02BA, '"'}, {0x02BC, '\''}, {0x02C4, '^'}, {0x02C8, '\''},
    {0x02CB, '`'}, {0x02CD, '_'}, {0x02DA, '\xB0'}, {0x0300, '`'}, {0x0302, '^'}, {0x0303, '~'},
    {0x030E, '"'}, {0x0331, '_'}, {0x0332, '_'}, {0x2000, ' '}, {0x2001, ' '}, {0x2002, ' '},
    {0x2003, ' '}, {0x2004, ' '}, {0x2005, ' '}, {0x2006, ' '}, {0x2010, '-'}, {0x2011, '-'},
    {0x2017, '='}, {0x2032, '\''}, {0x2035, '`'}, {0x2044, '/'}, {0x2074, '4'}, {0x2075, '5'},
    {0x2076, '6'}, {0x2077, '7'}, {0x2078, '8'}, {0x207F, 'n'}, {0x2080, '0'}, {0x2081, '1'},
    {0x2082, '2'}, {0x2083, '3'}, {0x2084, '4'}, {0x2085, '5'}, {0x2086, '6'}, {0x2087, '7'},
    {0x2088, '8'}, {0x2089, '9'}, {0x20A7, 'P'}, {0x2102, 'C'}, {0x2107, 'E'}, {0x210A, 'g'},
    {0x210B, 'H'}, {0x210C, 'H'}, {0x210D, 'H'}, {0x210E, 'h'}, {0x2110, 'I'}, {0x2111, 'I'},
    {0x2112, 'L'}, {0x2113, 'l'}, {0x2115, 'N'}, {0x2118, 'P'}, {0x2119, 'P'}, {0x211A, 'Q'},
    {0x211B, 'R'}, {0x211C, 'R'}, {0x211D, 'R'}, {0x2124, 'Z'}, {0x2128, 'Z'}, {0x212A, 'K'},
    {0x212B, '\xC5'}, {0x212C, 'B'}, {0x212D, 'C'}, {0x212E, 'e'}, {0x212F, 'e'}, {0x2130, 'E'},
    {0x2131, 'F'}, {0x2133, 'M'}, {0x2134, 'o'}, {0x2205, '\xD8'}, {0x2212, '-'}, {0x2213, '\xB1'},
    {0x2215, '/'}, {0x2216, '\\'}, {0x2217, '*'}, {0x2218, '\xB0'}, {0x2219, '\xB7'}, {0x221A, 'v'},
    {0x221E, '8'}, {0x2223, '|'}, {0x2229, 'n'}, {0x2236, ':'}, {0x223C, '~'}, {0x2248, '~'},
    {0x2261, '='}, {0x2264, '='}, {0x2265, '='}, {0x2303, '^'}, {0x2320, '('}, {0x2321, ')'},
    {0x2329, '<'}, {0x232A, '>'}, {0x2500, '-'}, {0x2502, '|'}, {0x250C, '+'}, {0x2510, '+'},
    {0x2514, '+'}, {0x2518, '+'}, {0x251C, '+'}, {0x2524, '+'}, {0x252C, '-'}, {0x2534, '-'},
    {0x253C, '+'}, {0x2550, '='}, {0x2551, '|'}, {0x2554, '+'}, {0x2557, '+'}, {0x255A, '+'},
    {0x255D, '+'}, {0x2560, '+'}, {0x2563, '+'}, {0x2566, '+'}, {0x2569, '+'}, {0x256C, '+'},
    {0x2580, '-'}, {0x2584, '_'}, {0x2588, '\xA6'}, {0x258C, '\xA6'}, {0x2590, '\xA6'},
    {0x2591, '\xA6'}, {0x2592, '\xA6'}, {0x2593, '\xA6'}, {0x25A0, '\xA6'}, {0x263C, '\xA4'},
    {0x2758, '|'}, {0x3000, ' '}, {0x3008, '<'}, {0x3009, '>'}, {0x300A, '\xAB'},
    {0x300B, '\xBB'}, {0x301A, '['}, {0x301B, ']'}, {0x30FB, '\xB7'}, {0xFF01, '!'},
    {0xFF02, '"'}, {0xFF03, '#'}, {0xFF04, '$'}, {0xFF05, '%'}, {0xFF06, '&'}, {0xFF07, '\''},
    {0xFF08, '('}, {0xFF09, ')'}, {0xFF0A, '*'}, {0xFF0B, '+'}, {0xFF0C, ','}, {0xFF0D, '-'},
    {0xFF0E, '.'}, {0xFF0F, '/'}, {0xFF1A, ':'}, {0xFF1B, ';'}, {0xFF1C, '<'}, {0xFF1D, '='},
    {0xFF1E, '>'}, {0xFF1F, '?'}, {0xFF20, '@'}, {0xFF3B, '['}, {0xFF3C, '\\'}, {0xFF3D, ']'},
    {0xFF3E, '^'}, {0xFF3F, '_'}, {0xFF40, '`'}, {0xFF5B, '{'}, {0xFF5C, '|'}, {0xFF5D, '}'},
    {0xFF5E, '~'},
};

// clang-format on

char ToWindows1252(char16_t c) {
    // These two ranges have the same values in Unicode and Windows-1252. U+0080 to U+009F are left
    // out, since the code page uses those bytes for other characters; such a control ends up as
    // '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    // The position in the table gives the byte: U+2019 is entry 18, so it becomes 0x80 + 18 =
    // 0x92. The test for 0 keeps an unused slot from counting as a match.
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return char(0x80 + i);
    // Full-width ASCII forms map by offset.
    if (c >= 0xFF01 && c <= 0xFF5E) return char(c - 0xFF01 + 0x21);
    // The binary search relies on kBestFit being sorted by `from`; an entry added out of order
    // could make others unfindable.
    const auto* end = std::end(kBestFit);
    const auto* it = std::lower_bound(std::begin(kBestFit), end, c,
                                      [](const BestFit& fit, char16_t value) { return fit.from < value; });
    // lower_bound gives the first entry not below `c`, which may be a different character. U+0141
    // finds its own entry and gives 'L', but U+03A9 lands on the one for U+2000 and must become
    // '?'.
    if (it != end && it->from == c) return it->to;
    return '?';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Makes no check of `cp`: callers must pass a code point up to U+10FFFF that is not a surrogate.
// The first byte carries the length and the top bits, each later byte six more bits: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at `at` and its code point, or 0
// when the bytes there do not form one (overlong forms, surrogates and
// values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& cp) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and spoil
    // the comparisons below. `at` must lie inside `s`, as the lead byte is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs this many bytes; the check at the end uses
        // it to refuse overlong forms. C0 80 decodes to 0, which is below 0x80, and is rejected.
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // The bit patterns alone let too much through: ED A0 80 is well formed but gives the surrogate
    // U+D800, and F5 passes as a lead byte though its values lie above U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Calls emit(code point, its bytes) for each valid sequence of `utf8`, and
// emit(U+FFFD, "") for each byte that is not part of one.
template <typename Emit>
void ForEachCodePoint(std::string_view utf8, Emit emit) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(utf8, i, cp);
        // With length 0 the second argument is empty, which lets ValidUtf8 tell a bad byte from a
        // genuine U+FFFD in the input.
        emit(length == 0 ? char32_t(0xFFFD) : cp, utf8.substr(i, length));
        // Stepping one byte after a failure lets decoding resume at the next valid character: E2
        // 82 41 gives U+FFFD twice and then 'A'. It also guarantees that the loop ends.
        i += length == 0 ? 1 : length;
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes or a bad byte gives one unit, and
    // four bytes give two.
    out.reserve(utf8.size());
    ForEachCodePoint(utf8, [&](char32_t cp, std::string_view) {
        if (cp >= 0x10000) {
            // The 20 bits left after taking off 0x10000 are split in half: U+1F600 leaves 0xF600,
            // giving D83D and DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    });
    return out;
}

// Valid sequences are copied byte for byte, so valid text comes back unchanged. A bad byte grows
// to the three bytes of U+FFFD, so the result can be longer than the input.
std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    ForEachCodePoint(bytes, [&](char32_t cp, std::string_view sequence) {
        if (sequence.empty())
            AppendUtf8(out, cp);
        else
            out += sequence;
    });
    return out;
}

CodePage SystemAnsiCodePage() {
    // Reports the character set of the locale now in force, so the answer depends on whether
    // setlocale has been called before. Anything but the two spellings of UTF-8 selects
    // Windows-1252.
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return CodePage::Utf8;
    return CodePage::Windows1252;
}

std::string EncodeLogText(std::u16string_view text, CodePage codePage) {
    std::string out;
    if (codePage == CodePage::Utf8) {
        out.reserve(3 + text.size() * 3 / 2);
        // The byte order mark is written on each call, even for empty text, so results joined
        // together would carry one apiece.
        out += "\xEF\xBB\xBF";
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t cp = text[i];
            if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                // Reverses the split in Utf8ToUtf16: D834 DD1E gives 0x10000 + 0xD000 + 0x11E =
                // U+1D11E. The extra step of `i` keeps the low half from being read again as a
                // lone surrogate.
                cp = 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
                cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
            }
            AppendUtf8(out, cp);
        }
        return out;
    }
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // One '?' stands for the whole pair; passed on singly, the halves would give two. A
            // lone surrogate goes to ToWindows1252, finds no entry and becomes '?' as well.
            out += '?';
            ++i;
            continue;
        }
        out += ToWindows1252(text[i]);
    }
    return out;
}

}  // namespace quorvale
