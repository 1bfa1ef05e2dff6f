// Text conversion at the edges: UTF-8 (file system, terminal, log), UTF-16 (names and
// texts inside the program) and the single-byte code page Windows-1252 (keys, labels,
// names of old archives).
#pragma once

#include <string>
#include <string_view>

namespace qvb {

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

/// UTF-8 to UTF-16; every invalid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes);

/// Strict UTF-8 to UTF-16: false (and `out` unspecified) when `bytes` is not valid UTF-8
/// (overlong forms, surrogates and values past U+10FFFF are invalid).
bool TryUtf8ToUtf16(std::string_view bytes, std::u16string &out);

/// Windows-1252 bytes to UTF-16. The five bytes the code page leaves undefined
/// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
std::u16string AnsiToUtf16(std::string_view bytes);

/// UTF-16 to Windows-1252; a character the code page cannot represent becomes "?"
/// (a surrogate pair is one character and gives one "?").
std::string Utf16ToAnsi(std::u16string_view text);

/// True when every code unit is below 0x80.
bool IsAscii(std::u16string_view text);

} // namespace qvb
