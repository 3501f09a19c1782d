#include "script/script.h"

#include <algorithm>
#include <cstring>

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

std::size_t commandLineCount(const LineTable& table) {
  return std::max<std::size_t>(table.lineCount, 1);
}

std::string makeCommandLine(std::string_view sourceLine) {
  // Size the result first, then fill it in place: a line can be 32767 bytes
  // of quotes, and 2000 such lines are converted. The scans use memchr and
  // std::count, which run at memory speed; CR and LF are rare.
  const char* begin = sourceLine.data();
  const char* end = begin + sourceLine.size();
  const std::size_t quotes = static_cast<std::size_t>(std::count(begin, end, '"'));
  const bool hasBreaks = std::memchr(begin, '\r', sourceLine.size()) != nullptr ||
                         std::memchr(begin, '\n', sourceLine.size()) != nullptr;
  const std::size_t breaks =
      hasBreaks
          ? static_cast<std::size_t>(std::count(begin, end, '\r') + std::count(begin, end, '\n'))
          : 0;
  std::string line(commandPrefix.size() + sourceLine.size() + quotes +
                       breaks * (spelledCr.size() - 1) + commandSuffix.size(),
                   '\0');
  char* out = std::copy(commandPrefix.begin(), commandPrefix.end(), line.data());
  if (!hasBreaks) {
    // Runs up to and including each quote, then the doubling quote.
    for (const char* at = begin; at < end;) {
      const char* quote = static_cast<const char*>(std::memchr(at, '"', end - at));
      const char* stop = quote ? quote + 1 : end;
      out = std::copy(at, stop, out);
      if (quote) *out++ = '"';
      at = stop;
    }
  } else {
    for (const char* at = begin; at < end; ++at) {
      if (*at == '\r' || *at == '\n') {
        const std::string_view spelled = *at == '\r' ? spelledCr : spelledLf;
        out = std::copy(spelled.begin(), spelled.end(), out);
      } else {
        *out++ = *at;
        if (*at == '"') *out++ = '"';
      }
    }
  }
  std::copy(commandSuffix.begin(), commandSuffix.end(), out);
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
