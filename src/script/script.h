// Turns the syntax lines into the command lines of an SPSS script and defines
// the fixed lines around them. A command line rebuilds its syntax line in
// strCommand, with every double quote doubled.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "table/line_table.h"

namespace cmdwrap {

struct ScriptTemplate {
  static constexpr std::array<std::string_view, 2> head = {"Sub macrocompile()",
                                                           "Dim strCommand As String"};
  static constexpr std::array<std::string_view, 2> tail = {
      "objSpssApp.ExecuteCommands strCommand , False", "End Sub"};
};

// The number of command lines: lineCount, but at least 1 (an input of no
// lines gives one command line made from an empty line).
std::size_t commandLineCount(const LineTable& table);

// The command line for one syntax line. Double quotes are doubled; a CR or
// LF byte kept inside the line is spelled " & vbCr & " or " & vbLf & " so
// that the string literal stays on one script line.
std::string makeCommandLine(std::string_view sourceLine);

// Prints the count line at column 17 of row 10, then fills commandLines.
void convertLines(LineTable& table, Console& console, Interrupts& interrupts);

// Calls `emit` with every line of the script in order, without line ends,
// and the position number of writing it.
void forEachScriptLine(const LineTable& table,
                       const std::function<void(std::string_view line, unsigned position)>& emit);

}  // namespace cmdwrap
