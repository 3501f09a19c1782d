#include "script/script.h"

#include <algorithm>

#include "platform/failure.h"

namespace cmdwrap {
namespace {

constexpr std::string_view commandPrefix = "strCommand = strCommand + \"";
constexpr std::string_view commandSuffix = "\" &vbCrLf";
constexpr std::string_view spelledCr = "\" & vbCr & \"";
constexpr std::string_view spelledLf = "\" & vbLf & \"";
constexpr std::string_view countText =  //  行をscripts 形式にしています！
    " \x8ds\x82\xf0scripts \x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81I";
constexpr int countColumn = 17;
constexpr int countRow = 10;

}  // namespace

std::size_t commandLineCount(const LineTable& table) { return std::max<std::size_t>(table.lineCount, 1); }

std::string makeCommandLine(std::string_view sourceLine) {
  // Size the result first: a line can be 32767 bytes of quotes.
  std::size_t size = commandPrefix.size() + sourceLine.size() + commandSuffix.size();
  for (char byte : sourceLine) {
    if (byte == '"') size += 1;
    if (byte == '\r' || byte == '\n') size += spelledCr.size() - 1;
  }
  std::string line;
  line.reserve(size);
  line += commandPrefix;
  for (char byte : sourceLine) {
    switch (byte) {
      case '"':
        line += "\"\"";
        break;
      case '\r':
        line += spelledCr;
        break;
      case '\n':
        line += spelledLf;
        break;
      default:
        line += byte;
    }
  }
  line += commandSuffix;
  return line;
}

void convertLines(LineTable& table, Console& console, Interrupts& interrupts) {
  interrupts.checkpoint(position::convert);
  console.locate(countColumn, countRow);
  console.printLine({numberItem(static_cast<long long>(table.lineCount)), countText});
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) {
    table.commandLines[k] = makeCommandLine(table.sourceLines[k]);
  }
}

void forEachScriptLine(const LineTable& table,
                       const std::function<void(std::string_view line, unsigned position)>& emit) {
  emit(ScriptTemplate::head[0], position::writeHead1);
  emit(ScriptTemplate::head[1], position::writeHead2);
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) emit(table.commandLines[k], position::writeCommand);
  emit(ScriptTemplate::tail[0], position::writeTail1);
  emit(ScriptTemplate::tail[1], position::writeTail2);
}

}  // namespace cmdwrap
