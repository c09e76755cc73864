#pragma once
// Encoding of the saved activity log. The log files are written in the
// system's "ANSI" code page: on this platform that is the locale's character
// set. A UTF-8 locale gives a byte-order mark and UTF-8; any other locale
// gives Windows-1252, with best-fit replacements and "?" for what it lacks.

#include <string>
#include <string_view>

namespace quorvale {

enum class CodePage { Utf8, Windows1252 };

// The code page of the current locale (LC_CTYPE).
CodePage SystemAnsiCodePage();

// UTF-8 as UTF-16, the way the window's text box takes it: each byte that is
// not part of a valid sequence (a file name in another encoding, say) becomes
// U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The same bytes as valid UTF-8, for texts that must be (JSON): each byte
// that is not part of a valid sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// The bytes of a log file holding `text` (UTF-16). An empty text gives no
// bytes under Windows-1252 and just the mark under UTF-8. A character outside
// the Basic Multilingual Plane becomes one "?".
std::string EncodeLogText(std::u16string_view text, CodePage codePage);

}  // namespace quorvale
