// The command-line parser on any bytes: the argument text is trimmed and
// lower-cased, "?" at the start of a character asks for the usage text, and
// each name is the trimmed text after the first /i or /o, up to the other
// option. Character boundaries are found here by a walker of its own.
#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const cmdwrap::CommandLine line = cmdwrap::parseCommandLine(input);
  const std::string_view text = line.argText;

  // The argument text: the input without its blanks around, A..Z lowered.
  FUZZ_CHECK(trimmed(text));
  FUZZ_CHECK(lowerCased(text));
  std::size_t begin = 0;
  while (begin < input.size() && blankAt(input, begin)) begin += charLengthAt(input, begin);
  FUZZ_CHECK(begin + text.size() <= input.size());
  for (std::size_t at : charStarts(text)) {
    const std::size_t length = charLengthAt(text, at);
    const std::string_view original = input.substr(begin + at, length);
    const bool upper = length == 1 && original[0] >= 'A' && original[0] <= 'Z';
    FUZZ_CHECK(text.substr(at, length) == original ||
               (upper && text[at] == original[0] + ('a' - 'A')));
  }
  FUZZ_CHECK(onlyBlanks(input, begin + text.size(), input.size()));

  // Parsing the argument text again changes nothing.
  const cmdwrap::CommandLine again = cmdwrap::parseCommandLine(text);
  FUZZ_CHECK(again.argText == line.argText && again.inputName == line.inputName &&
             again.outputName == line.outputName && again.showUsage == line.showUsage);

  FUZZ_CHECK(line.showUsage == (findAtStart(text, "?") != npos));
  if (line.showUsage) {
    FUZZ_CHECK(line.inputName.empty() && line.outputName.empty());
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
  return 0;
}
