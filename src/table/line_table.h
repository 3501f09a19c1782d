// The one table of the run: the syntax lines read and the command lines made
// from them, both numbered from 1 (entry 0 is unused), and the line count.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cmdwrap {

struct LineTable {
  static constexpr std::size_t maxLines = 2000;
  static constexpr std::size_t maxLineBytes = 32767;
  static constexpr std::size_t maxNameBytes = 260;

  LineTable() : sourceLines(maxLines + 1), commandLines(maxLines + 1) {}

  std::vector<std::string> sourceLines;
  std::vector<std::string> commandLines;
  std::size_t lineCount = 0;
};

}  // namespace cmdwrap
