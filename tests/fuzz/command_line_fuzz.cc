// The command-line parser on any bytes: the argument text is trimmed and
// lower-cased, "?" at the start of a character asks for the usage text, and
// each name is the trimmed text after the first /i or /o, up to the other
// option; the mark of an unconvertible character counts only in a name.
// Character boundaries are found here by a walker of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_check.h"

namespace {

using cmdwrap::fuzz::byteAt;
using cmdwrap::fuzz::charLengthAt;
constexpr auto npos = std::string_view::npos;

std::vector<std::size_t> charStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += charLengthAt(text, at)) starts.push_back(at);
  return starts;
}

// A blank: the ASCII space or the ideographic space 0x81 0x40.
bool blankAt(std::string_view text, std::size_t at) {
  return text[at] == ' ' ||
         (byteAt(text, at) == 0x81 && at + 1 < text.size() && byteAt(text, at + 1) == 0x40);
}

std::size_t findAtStart(std::string_view text, std::string_view needle) {
  for (std::size_t at : charStarts(text)) {
    if (text.substr(at, needle.size()) == needle) return at;
  }
  return npos;
}

bool trimmed(std::string_view text) {
  const std::vector<std::size_t> starts = charStarts(text);
  return starts.empty() || (!blankAt(text, starts.front()) && !blankAt(text, starts.back()));
}

bool lowerCased(std::string_view text) {
  for (std::size_t at : charStarts(text)) {
    if (charLengthAt(text, at) == 1 && text[at] >= 'A' && text[at] <= 'Z') return false;
  }
  return true;
}

// Only whole blank characters in text[from, to), `from` being a character start.
bool onlyBlanks(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += charLengthAt(text, at)) {
    if (!blankAt(text, at)) return false;
  }
  return true;
}

// `name` is what stands in text[from, to) without the blanks around it.
bool nameOf(std::string_view text, std::size_t from, std::size_t to, std::string_view name) {
  std::size_t at = from;
  while (at < to && blankAt(text, at)) at += charLengthAt(text, at);
  if (name.empty()) return onlyBlanks(text, at, to);
  return text.substr(at, name.size()) == name && at + name.size() <= to &&
         onlyBlanks(text, at + name.size(), to);
}

// The argument text as the parser is to see it: the input without the
// blanks around it, single-byte A..Z lowered.
std::string argumentText(std::string_view input) {
  std::size_t begin = 0;
  while (begin < input.size() && blankAt(input, begin)) begin += charLengthAt(input, begin);
  std::size_t end = begin;
  for (std::size_t at = begin; at < input.size(); at += charLengthAt(input, at)) {
    if (!blankAt(input, at)) end = at + charLengthAt(input, at);
  }
  std::string text(input.substr(begin, end - begin));
  for (std::size_t at : charStarts(text)) {
    if (charLengthAt(text, at) == 1 && text[at] >= 'A' && text[at] <= 'Z') text[at] += 'a' - 'A';
  }
  return text;
}

bool holdsMark(const cmdwrap::CommandLine& line) {
  const std::string_view mark(&cmdwrap::cp932::unconvertibleMark, 1);
  return findAtStart(line.inputName, mark) != npos || findAtStart(line.outputName, mark) != npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const cmdwrap::CommandLine line = cmdwrap::parseCommandLine(input);
  const std::string argText = argumentText(input);
  const std::string_view text = argText;

  // Parsing the argument text instead changes nothing: blanks around it and
  // the case of letters do not count.
  const cmdwrap::CommandLine again = cmdwrap::parseCommandLine(text);
  FUZZ_CHECK(again.inputName == line.inputName && again.outputName == line.outputName &&
             again.showUsage == line.showUsage);

  FUZZ_CHECK(line.showUsage == (findAtStart(text, "?") != npos));
  const std::optional<std::size_t> mark = cmdwrap::firstMarkInNames(input);
  if (line.showUsage) {
    FUZZ_CHECK(line.inputName.empty() && line.outputName.empty());
    FUZZ_CHECK(!mark);
    return 0;
  }

  const std::size_t i = findAtStart(text, "/i");
  const std::size_t o = findAtStart(text, "/o");
  FUZZ_CHECK(trimmed(line.inputName) && trimmed(line.outputName));
  FUZZ_CHECK(lowerCased(line.inputName) && lowerCased(line.outputName));
  if (i == npos) FUZZ_CHECK(line.inputName.empty());
  if (o == npos) FUZZ_CHECK(line.outputName.empty());
  // A name runs from its option to the other option when that comes later,
  // else to the end; the first name never holds the option that cut it.
  if (i != npos) {
    FUZZ_CHECK(nameOf(text, i + 2, o != npos && o > i ? o : text.size(), line.inputName));
    if (o != npos && o > i) FUZZ_CHECK(findAtStart(line.inputName, "/o") == npos);
  }
  if (o != npos) {
    FUZZ_CHECK(nameOf(text, o + 2, i != npos && i > o ? i : text.size(), line.outputName));
    if (i != npos && i > o) FUZZ_CHECK(findAtStart(line.outputName, "/i") == npos);
  }

  // The mark of a character that could not be converted counts only where
  // it ends up in a name, and the first such mark is the one named.
  FUZZ_CHECK(mark.has_value() == holdsMark(line));
  if (mark) {
    std::vector<std::size_t> marks;
    for (std::size_t at : charStarts(input)) {
      if (input[at] == cmdwrap::cp932::unconvertibleMark) marks.push_back(at);
    }
    FUZZ_CHECK(*mark < marks.size());
    for (std::size_t k = 0; k <= *mark; ++k) {
      std::string one(input);
      for (std::size_t other : marks) {
        if (other != marks[k]) one[other] = 'x';
      }
      FUZZ_CHECK(holdsMark(cmdwrap::parseCommandLine(one)) == (k == *mark));
    }
  }
  return 0;
}
