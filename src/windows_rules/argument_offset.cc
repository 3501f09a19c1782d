#include "windows_rules/argument_offset.h"

namespace cmdwrap {

std::size_t argumentOffset(std::string_view commandLine) {
  constexpr char quote = '"';
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == quote) {
    // A quoted name runs to the next quote, which belongs to it; without one
    // it takes the whole line.
    const std::size_t closing = commandLine.find(quote, 1);
    at = closing == std::string_view::npos ? commandLine.size() : closing + 1;
  } else {
    while (at < commandLine.size() && static_cast<unsigned char>(commandLine[at]) > 32) ++at;
  }
  while (at < commandLine.size() && static_cast<unsigned char>(commandLine[at]) >= 1 &&
         static_cast<unsigned char>(commandLine[at]) <= 32) {
    ++at;
  }
  return at;
}

}  // namespace cmdwrap
