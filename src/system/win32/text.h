// Conversions between the program's code page 932 and the UTF-16 of the
// Win32 W functions, by the program's own table (cp932_unicode.h) as on
// Linux, not by the system's code page 932, so that both builds convert
// alike; and the system's own texts for its error codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap::win32 {

constexpr unsigned codePage932 = 932;

// Strict: nullopt when `text` is not valid code page 932.
std::optional<std::wstring> cp932ToWide(std::string_view text);

// The code point of one character of UTF-16 (one unit, or a surrogate
// pair); a lone surrogate is its own code.
char32_t codePointOf(std::wstring_view character);

// One character of UTF-16 (one unit, or a surrogate pair) in code page 932,
// or nullopt when code page 932 has no character that converts back to it
// unchanged.
std::optional<std::string> wideCharToCp932(std::wstring_view character);

// All of `text` in code page 932, every character that has no counterpart
// given as "?".
std::string wideToCp932Lossy(std::wstring_view text);

// For showing text: every character that cannot be converted, and every
// control byte, becomes one "?" per byte, so that the width stays.
std::wstring cp932ToWideForDisplay(std::string_view text);

// `text` in the code page `codePage`, "?" for what it cannot hold (never a
// best-fit look-alike).
std::string wideToCodePage(std::wstring_view text, unsigned codePage);

// "the character U+00E9" for the UTF-16 character `character`; plain ASCII.
std::string describeChar(std::wstring_view character);

// The length (1 or 2) of the UTF-16 character at `at`.
std::size_t wideCharLength(std::wstring_view text, std::size_t at);

// The value of the environment variable `name` (ASCII) in code page 932,
// "?" for what it cannot hold; nullopt when it is not set.
std::optional<std::string> environmentValue(const char* name);

// The system's message for an error code, in code page 932, one line
// without its final period; "error N" when the system has none. A message
// in the user's language that code page 932 cannot hold is taken in
// English.
std::string systemMessage(unsigned long error);

}  // namespace cmdwrap::win32
