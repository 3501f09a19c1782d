#include "script/script.h"

#include <algorithm>

#include "errors/failure.h"
#include "errors/file_errors.h"
#include "script/quote_doubling.h"
#include "text/machine_words.h"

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

// Room enough for the command line of a source line of `size` bytes even if
// every byte is a CR to spell, and for what doubleQuotes writes past its end.
std::size_t roomFor(std::size_t size) {
  return commandPrefix.size() + size * spelledCr.size() + commandSuffix.size() + quoteDoublingSlack;
}

// The quotes, and the CR and LF bytes, of a line: one pass, a word at a
// time, since the size is needed before the largest input is converted.
struct SpecialBytes {
  std::size_t quotes = 0, breaks = 0;
};
SpecialBytes specialBytes(std::string_view line) {
  using namespace machine_words;
  // Each byte of a sum counts one byte place of up to 31 words, so that
  // the eight of them add up below 256.
  constexpr std::size_t wordsPerSum = 31;
  constexpr auto total = [](Word sums) { return std::size_t((sums * everyByte(1)) >> 56); };
  SpecialBytes found;
  std::size_t at = 0;
  while (line.size() - at >= wordBytes) {
    Word quotes = 0, breaks = 0;
    for (std::size_t n = 0; n < wordsPerSum && line.size() - at >= wordBytes;
         ++n, at += wordBytes) {
      const Word word = load(line.data() + at);
      quotes += bytesEqual(word, '"') >> 7;
      breaks += (bytesEqual(word, '\r') | bytesEqual(word, '\n')) >> 7;
    }
    found.quotes += total(quotes);
    found.breaks += total(breaks);
  }
  for (; at < line.size(); ++at) {
    found.quotes += line[at] == '"';
    found.breaks += line[at] == '\r' || line[at] == '\n';
  }
  return found;
}

std::size_t commandLineSize(std::string_view sourceLine) {
  const SpecialBytes found = specialBytes(sourceLine);
  return commandPrefix.size() + sourceLine.size() + found.quotes +
         found.breaks * (spelledCr.size() - 1) + commandSuffix.size();
}

}  // namespace

std::size_t commandLineCount(const LineTable& table) {
  return std::max<std::size_t>(table.lineCount, 1);
}

std::string_view makeCommandLine(std::string_view sourceLine, std::string& room) {
  const std::size_t needed = roomFor(sourceLine.size());
  if (room.size() < needed) room.resize(needed);
  const char* in = sourceLine.data();
  const char* const end = in + sourceLine.size();
  char* out = std::copy(commandPrefix.begin(), commandPrefix.end(), room.data());
  for (;;) {
    out = doubleQuotes(in, end, out);
    if (in == end) break;
    const std::string_view spelled = *in++ == '\r' ? spelledCr : spelledLf;
    out = std::copy(spelled.begin(), spelled.end(), out);
  }
  out = std::copy(commandSuffix.begin(), commandSuffix.end(), out);
  return std::string_view(room.data(), static_cast<std::size_t>(out - room.data()));
}

std::string makeCommandLine(std::string_view sourceLine) {
  std::string room;
  return std::string(makeCommandLine(sourceLine, room));
}

void convertLines(LineTable& table, Console& console, Interrupts& interrupts) {
  interrupts.checkpoint(position::convert);
  console.locate(countColumn, countRow);
  console.printLine({numberItem(static_cast<long long>(table.lineCount)), countText});
  std::size_t longest = 0;
  for (std::size_t k = 1; k <= table.lineCount; ++k) {
    longest = std::max(longest, table.sourceLines[k].size());
  }
  table.commandLineRoom.resize(roomFor(longest));
}

namespace {

constexpr std::size_t lineEnd = 2;

// The bytes of the head and tail lines and of the command lines that
// `lineSize` gives for each syntax line.
template <typename LineSize>
std::size_t sizeOfScript(const LineTable& table, LineSize lineSize) {
  std::size_t size = 0;
  for (const std::string_view line : ScriptTemplate::head) size += line.size() + lineEnd;
  for (const std::string_view line : ScriptTemplate::tail) size += line.size() + lineEnd;
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) size += lineSize(table.sourceLines[k]) + lineEnd;
  return size;
}

}  // namespace

std::size_t scriptSize(const LineTable& table) { return sizeOfScript(table, commandLineSize); }

void forEachScriptLine(const LineTable& table,
                       const std::function<void(std::string_view line, unsigned position)>& emit) {
  emit(ScriptTemplate::head[0], position::writeHead1);
  emit(ScriptTemplate::head[1], position::writeHead2);
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::string_view line = makeCommandLine(table.sourceLines[k], table.commandLineRoom);
    if (table.mappedInput != nullptr) {
      inFileStep(FileStep::checkInput, position::readLine,
                 [&] { table.mappedInput->checkMapped(); });
    }
    emit(line, position::writeCommand);
  }
  emit(ScriptTemplate::tail[0], position::writeTail1);
  emit(ScriptTemplate::tail[1], position::writeTail2);
}

}  // namespace cmdwrap
