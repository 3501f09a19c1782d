// Strict UTF-8, as the platforms need it at their edges: no overlong forms,
// no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cmdwrap::utf8 {

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// not one.
std::size_t charLength(std::string_view text, std::size_t at);

// Whether all of `text` is UTF-8.
bool isValid(std::string_view text);

// Whether `text` is UTF-8 with at least one character beyond ASCII: text
// from a file written in UTF-8. Code page 932 text almost never is, since
// its lead bytes 0x81-0x9F cannot start a UTF-8 character.
bool isBeyondAscii(std::string_view text);

// The code point of the UTF-8 character of `length` bytes (as charLength
// gave it) at `at`.
char32_t decode(std::string_view text, std::size_t at, std::size_t length);

// Appends the UTF-8 form of `code` (a code point, no surrogate) to `out`.
void append(std::string& out, char32_t code);

}  // namespace cmdwrap::utf8
