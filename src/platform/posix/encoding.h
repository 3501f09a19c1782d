// Conversion between the program's code page 932 and the UTF-8 of the system
// (command line, file names, terminal, clipboard), through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap::posix {

// Strict conversions: nullopt when some character has no counterpart.
// `badChar`, when given, receives a description of the first such character.
std::optional<std::string> utf8ToCp932(std::string_view text, std::string* badChar = nullptr);
std::optional<std::string> cp932ToUtf8(std::string_view text);

// For showing text: every character that cannot be converted, and every
// control byte, becomes one "?" per byte, so that the width stays.
std::string cp932ToUtf8ForDisplay(std::string_view text);

}  // namespace cmdwrap::posix
