#pragma once
// Text as a web page carries it. Names come from the file system and from
// capture headers: any bytes at all. They reach the page only through
// HtmlText and HtmlAttribute, so markup in a name stays text, and bytes that
// are not UTF-8 show as U+FFFD, as in the JSON of the same captures.

#include <span>
#include <string>
#include <string_view>

namespace quorvale {

// `text` as valid UTF-8 that a page may carry: each byte that is not part of
// a valid sequence, each control character (C0, DEL, C1), each
// bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) and each non-character becomes U+FFFD.
std::string PrintableUtf8(std::string_view text);

// PrintableUtf8 with "&", "<" and ">" escaped, for element content.
std::string HtmlText(std::string_view text);
// HtmlText with both quotes escaped too, for an attribute's value.
std::string HtmlAttribute(std::string_view text);

// "data:<mediaType>;base64,...".
std::string DataUri(std::string_view mediaType, std::span<const unsigned char> bytes);
std::string DataUri(std::string_view mediaType, std::string_view bytes);

// A number in the C locale's notation whatever the process's locale (a
// decimal comma would break an SVG coordinate): `decimals` digits after
// the point, trailing zeros kept.
std::string FixedNumber(double value, int decimals);
// A number with `digits` significant digits, in the shortest of fixed or
// exponent notation.
std::string SignificantNumber(double value, int digits);

}  // namespace quorvale
