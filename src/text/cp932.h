// Byte-level helpers for code-page-932 text. Every text inside cmdwrap is a
// code-page-932 byte string; these helpers walk it character by character
// without decoding it, whatever the system's own code page is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cmdwrap::cp932 {

// True for bytes 129..159 and 224..252, which start a double-byte character.
constexpr bool isLeadByte(unsigned char byte) {
  return (byte >= 129 && byte <= 159) || (byte >= 224 && byte <= 252);
}

// The byte a platform puts into a text in place of a character it could not
// convert to code page 932 exactly. No conversion gives it (code page 932
// leaves the single byte 0xFF unassigned), and it is no lead byte, no blank
// and no option letter, so a command line parses as it would have.
constexpr char unconvertibleMark = '\xFF';

// Length in bytes (1 or 2) of the character starting at `at`. A lead byte that
// is the last byte of the text is one character by itself.
std::size_t charLength(std::string_view text, std::size_t at);

// Byte offset of the first occurrence of `needle` that starts where a
// character starts, or npos. The comparison is exact.
std::size_t findAtCharStart(std::string_view text, std::string_view needle);

// Removes ASCII blanks (32) and ideographic blanks (129 64, where a character
// starts) from both ends.
std::string trimBlanks(std::string_view text);

// Lower-cases single-byte A..Z; both bytes of a double-byte character stay.
std::string lowerAscii(std::string_view text);

// Compares two texts character by character, ignoring ASCII case of
// single-byte characters only.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Matches `name` against `pattern` ("*" any run, "?" one character), ignoring
// ASCII case as equalIgnoringCase does.
bool matchesPattern(std::string_view pattern, std::string_view name);

// True when the text holds "*" or "?" at the start of a character.
bool hasWildcard(std::string_view text);

}  // namespace cmdwrap::cp932
