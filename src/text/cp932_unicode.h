// Code page 932 and Unicode, by cmdwrap's own table (cp932_table.inc, made
// from iconv's CP932): every system converts alike, and nothing is needed
// at run time. Only exact conversions: a character converts when it comes
// back unchanged, and code page 932's duplicate codes go to Unicode and
// back as the code the code page prefers for the character. Both
// platforms convert their edges (command line, names, terminal, console,
// clipboard) with these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdwrap {
namespace cp932 {

// The Unicode character of the code page 932 character `character` (one
// byte, or a lead byte and its trail byte), or nullopt when it has none.
std::optional<char32_t> toUnicode(std::string_view character);

// Appends the code page 932 bytes of `code` to `out` and returns true when
// code page 932 gives the character back unchanged; else returns false
// and leaves `out` alone.
bool appendFromUnicode(char32_t code, std::string& out);

// Why appendFromUnicode refuses `code`, in plain ASCII: "the character
// U+00E9, which code page 932 cannot hold", or "the character U+00A5,
// which code page 932 turns into U+005C" for the few characters other
// converters change into another.
std::string refusal(char32_t code);

}  // namespace cp932

// Strict: nullopt when `text` is not code page 932 text.
std::optional<std::string> cp932ToUtf8(std::string_view text);

// UTF-8 in code page 932, only when every character comes back unchanged
// (a name that changed could be another file's; clipboard text that
// changed is not what the user copied). `problem`, when given, receives
// the first character that does not: cp932::refusal's text, or "the byte
// 0xFF, which is not UTF-8", "the bytes 0xE3 0x81, which are not UTF-8".
std::optional<std::string> utf8ToCp932Exact(std::string_view text, std::string* problem = nullptr);

// The command line in code page 932, character by character: a character
// that does not come back unchanged becomes `mark`, and its description (as
// utf8ToCp932Exact gives it) is added to `problems`, in order.
std::string utf8ToCp932Marking(std::string_view text, char mark,
                               std::vector<std::string>& problems);

// For showing text: every character that cannot be converted, and every
// control byte, becomes one "?" per byte, so that the width stays.
std::u32string cp932ToCodePointsForDisplay(std::string_view text);
std::string cp932ToUtf8ForDisplay(std::string_view text);

}  // namespace cmdwrap
