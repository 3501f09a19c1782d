// The command line: the argument text is trimmed and lower-cased, then /i
// names the input and /o the output; a question mark anywhere asks for the
// usage text. Names that are not given stay empty and select the clipboard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace cmdwrap {

struct CommandLine {
  std::string inputName;
  std::string outputName;
  bool showUsage = false;
};

CommandLine parseCommandLine(std::string_view argumentText);

// The byte a platform puts into the argument text in place of a character
// it could not convert to code page 932 exactly. It is no lead byte, no
// blank and no option letter, so the text parses as it would have.
constexpr char unconvertibleMark = '\xFF';

// Which of the marks in `argumentText` (counted from 0) is the first to end
// up in a name; none when every mark lies in text the command line ignores.
std::optional<std::size_t> firstMarkInNames(std::string_view argumentText);

// Prints the usage text from the top-left corner of the window.
void showUsage(Console& console);

}  // namespace cmdwrap
