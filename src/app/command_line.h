// The command line: the argument text is trimmed and lower-cased, then /i
// names the input and /o the output; a question mark anywhere asks for the
// usage text. Names that are not given stay empty and select the clipboard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/cp932.h"
#include "window/console.h"

namespace cmdwrap {

struct CommandLine {
  std::string inputName;
  std::string outputName;
  bool showUsage = false;
};

CommandLine parseCommandLine(std::string_view argumentText);

// Which of the marks (cp932::unconvertibleMark) in `argumentText` (counted from 0) is the first to
// end up in a name; none when every mark lies in text the command line ignores.
std::optional<std::size_t> firstMarkInNames(std::string_view argumentText);

// Prints the usage text from the top-left corner of the window.
void showUsage(Console& console);

}  // namespace cmdwrap
