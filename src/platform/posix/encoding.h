// Conversion between the program's code page 932 and the UTF-8 of the system
// (command line, file names, terminal, clipboard), through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdwrap::posix {

// Strict conversions: nullopt when some character has no counterpart.
// `badChar`, when given, receives a description of the first such character.
std::optional<std::string> utf8ToCp932(std::string_view text, std::string* badChar = nullptr);
std::optional<std::string> cp932ToUtf8(std::string_view text);

// For names: the conversion only when every character comes back from code
// page 932 unchanged (code page 932 turns U+00A5 into "\", for one, and a
// name that changed could be another file's). `problem`, when given,
// receives a description of the first character that does not: "the byte
// 0xFF, which is not UTF-8", "the character U+00E9, which code page 932
// cannot hold", "the character U+00A5, which code page 932 turns into
// U+005C". Descriptions are plain ASCII.
std::optional<std::string> utf8ToCp932Exact(std::string_view text, std::string* problem = nullptr);

// The command line in code page 932, character by character: a character
// that does not come back unchanged becomes `mark`, and its description (as
// utf8ToCp932Exact gives it) is added to `problems`, in order.
std::string utf8ToCp932Marking(std::string_view text, char mark, std::vector<std::string>& problems);

// For showing text: every character that cannot be converted, and every
// control byte, becomes one "?" per byte, so that the width stays.
std::string cp932ToUtf8ForDisplay(std::string_view text);

}  // namespace cmdwrap::posix
