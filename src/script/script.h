// Turns the syntax lines into the command lines of an SPSS script and defines
// the fixed lines around them. A command line rebuilds its syntax line in
// strCommand, with every double quote doubled.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "system/interrupts.h"
#include "table/line_table.h"
#include "window/console.h"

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
// The same, made in `room` (which grows when it is too small, and is never
// shrunk); the result is valid until `room` is used again.
std::string_view makeCommandLine(std::string_view sourceLine, std::string& room);

// Prints the count line at column 17 of row 10, and makes room for the
// longest command line in commandLineRoom (std::bad_alloc when there is none).
void convertLines(LineTable& table, Console& console, Interrupts& interrupts);

// The size in bytes of the whole script, every line with its CR LF, counted
// without making the command lines.
std::size_t scriptSize(const LineTable& table);

// Calls `emit` with every line of the script in order, without line ends,
// and the position number of writing it. Each command line is made just
// before it is emitted, in table.commandLineRoom, and is valid during that call
// only. When the lines view a mapped input that has become shorter since,
// throws the read failure (94, inputPastEnd) before emitting that line.
void forEachScriptLine(const LineTable& table,
                       const std::function<void(std::string_view line, unsigned position)>& emit);

}  // namespace cmdwrap
