// Conversions between the program's code page 932 and the UTF-16 of the
// Win32 W functions, and the system's own texts for its error codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap::win32 {

constexpr unsigned codePage932 = 932;

// Strict: nullopt when `text` is not valid code page 932.
std::optional<std::wstring> cp932ToWide(std::string_view text);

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

// The system's message for an error code, in code page 932, one line
// without its final period; "error N" when the system has none. A message
// in the user's language that code page 932 cannot hold is taken in
// English.
std::string systemMessage(unsigned long error);

}  // namespace cmdwrap::win32
