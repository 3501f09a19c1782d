#include "script/script.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_errors.h"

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

// Quotes are doubled a word of eight bytes at a time: a word without a quote
// is one load and one store, and a line of the largest input (a quote every
// few bytes) is escaped in one pass at close to memory speed. The byte order
// decides which bit of a mask is the first byte.
static_assert(std::endian::native == std::endian::little, "the word scans assume little-endian");
using Word = std::uint64_t;
constexpr std::size_t wordBytes = sizeof(Word);

Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, wordBytes);
  return word;
}

void store(char* at, Word word) { std::memcpy(at, &word, wordBytes); }

constexpr Word everyByte(unsigned char byte) { return 0x0101010101010101ULL * byte; }

// The top bit of each byte of `word` that equals `byte`, and nothing else. No
// carry crosses a byte, so that every match is found, not only the first.
Word bytesEqual(Word word, unsigned char byte) {
  constexpr Word low7 = everyByte(0x7f);
  const Word x = word ^ everyByte(byte);
  return ~(((x & low7) + low7) | x | low7);
}

// Copies [in, end) to `out` with every double quote doubled and returns the
// end of the copy; may write up to wordBytes - 1 bytes past it.
char* doubleQuotes(const char* in, const char* end, char* out) {
  // Two words ahead, so that the load of a word's rest stays inside the line.
  while (end - in >= static_cast<std::ptrdiff_t>(2 * wordBytes)) {
    Word quotes = bytesEqual(load(in), '"');
    std::size_t start = 0;
    while (quotes != 0) {
      const std::size_t at = static_cast<std::size_t>(std::countr_zero(quotes)) / 8;
      store(out, load(in + start));  // bytes start to at; later stores overwrite the rest
      out += at - start + 1;
      *out++ = '"';
      start = at + 1;
      quotes &= quotes - 1;
    }
    store(out, load(in + start));
    out += wordBytes - start;
    in += wordBytes;
  }
  for (; in < end; ++in) {
    *out++ = *in;
    if (*in == '"') *out++ = '"';
  }
  return out;
}

// The same for a line that keeps CR or LF bytes, which are spelled out.
char* doubleQuotesSpellBreaks(const char* in, const char* end, char* out) {
  for (; in < end; ++in) {
    if (*in == '\r' || *in == '\n') {
      const std::string_view spelled = *in == '\r' ? spelledCr : spelledLf;
      out = std::copy(spelled.begin(), spelled.end(), out);
    } else {
      *out++ = *in;
      if (*in == '"') *out++ = '"';
    }
  }
  return out;
}

bool hasBreaks(std::string_view line) {
  return std::memchr(line.data(), '\r', line.size()) != nullptr ||
         std::memchr(line.data(), '\n', line.size()) != nullptr;
}

// Room enough for the command line of a source line of `size` bytes, quotes
// doubled and (with `breaks`) every byte spelled as a CR, plus the slack
// doubleQuotes writes past its end.
std::size_t roomFor(std::size_t size, bool breaks) {
  return commandPrefix.size() + size * (breaks ? spelledCr.size() : 2) + commandSuffix.size() +
         wordBytes;
}

}  // namespace

std::size_t commandLineCount(const LineTable& table) {
  return std::max<std::size_t>(table.lineCount, 1);
}

std::string_view makeCommandLine(std::string_view sourceLine, std::string& room) {
  const bool breaks = hasBreaks(sourceLine);
  const std::size_t needed = roomFor(sourceLine.size(), breaks);
  if (room.size() < needed) room.resize(needed);
  const char* in = sourceLine.data();
  char* out = std::copy(commandPrefix.begin(), commandPrefix.end(), room.data());
  out = breaks ? doubleQuotesSpellBreaks(in, in + sourceLine.size(), out)
               : doubleQuotes(in, in + sourceLine.size(), out);
  out = std::copy(commandSuffix.begin(), commandSuffix.end(), out);
  return std::string_view(room.data(), static_cast<std::size_t>(out - room.data()));
}

std::string makeCommandLine(std::string_view sourceLine) {
  std::string room;
  return std::string(makeCommandLine(sourceLine, room));
}

namespace {

std::size_t commandLineSize(std::string_view sourceLine) {
  const auto count = [&](char byte) {
    return static_cast<std::size_t>(std::count(sourceLine.begin(), sourceLine.end(), byte));
  };
  const std::size_t breaks = hasBreaks(sourceLine) ? count('\r') + count('\n') : 0;
  return commandPrefix.size() + sourceLine.size() + count('"') +
         breaks * (spelledCr.size() - 1) + commandSuffix.size();
}

}  // namespace

void convertLines(LineTable& table, Console& console, Interrupts& interrupts) {
  interrupts.checkpoint(position::convert);
  console.locate(countColumn, countRow);
  console.printLine({numberItem(static_cast<long long>(table.lineCount)), countText});
  std::size_t longest = 0;
  for (std::size_t k = 1; k <= table.lineCount; ++k) {
    longest = std::max(longest, table.sourceLines[k].size());
  }
  // Room for the longest line even when it is all line breaks; pages that no
  // line reaches are never touched.
  table.commandLines.reserve(roomFor(longest, true));
}

std::size_t scriptSize(const LineTable& table) {
  constexpr std::size_t lineEnd = 2;
  std::size_t size = 0;
  for (const std::string_view line : ScriptTemplate::head) size += line.size() + lineEnd;
  for (const std::string_view line : ScriptTemplate::tail) size += line.size() + lineEnd;
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) {
    size += commandLineSize(table.sourceLines[k]) + lineEnd;
  }
  return size;
}

void forEachScriptLine(const LineTable& table,
                       const std::function<void(std::string_view line, unsigned position)>& emit) {
  emit(ScriptTemplate::head[0], position::writeHead1);
  emit(ScriptTemplate::head[1], position::writeHead2);
  const std::size_t count = commandLineCount(table);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::string_view line = makeCommandLine(table.sourceLines[k], table.commandLines);
    if (table.mappedInput != nullptr) {
      inFileStep(FileStep::readInput, position::readLine,
                 [&] { table.mappedInput->checkMapped(); });
    }
    emit(line, position::writeCommand);
  }
  emit(ScriptTemplate::tail[0], position::writeTail1);
  emit(ScriptTemplate::tail[1], position::writeTail2);
}

}  // namespace cmdwrap
