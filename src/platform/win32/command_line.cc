#include "platform/win32/command_line.h"

#include <vector>

#include "app/command_line.h"
#include "platform/program_name.h"
#include "platform/win32/text.h"

namespace cmdwrap::win32 {
namespace {

// A character code page 932 cannot hold stands in the text as one byte. A
// command line never holds a NUL, so a NUL marks it; for skipping the
// program's name, whose rule stops at low bytes, an ordinary letter does.
constexpr char mark = '\0';
constexpr char letter = 'x';

struct Unconvertible {
  std::size_t offset;  // of its mark in the converted text
  std::string description;
};

bool namesHoldMark(std::string_view arguments) {
  const CommandLine names = parseCommandLine(arguments);
  if (names.showUsage) return false;
  return names.inputName.find(mark) != std::string::npos ||
         names.outputName.find(mark) != std::string::npos;
}

}  // namespace

ArgumentText argumentText(std::wstring_view commandLine) {
  std::string marked;
  std::vector<Unconvertible> unconvertible;
  for (std::size_t at = 0; at < commandLine.size();) {
    const std::size_t length = wideCharLength(commandLine, at);
    const std::wstring_view character = commandLine.substr(at, length);
    if (const auto converted = wideCharToCp932(character)) {
      marked += *converted;
    } else {
      unconvertible.push_back({marked.size(), describeChar(character)});
      marked += mark;
    }
    at += length;
  }
  std::string plain = marked;
  for (const Unconvertible& u : unconvertible) plain[u.offset] = letter;
  const std::size_t offset = argumentOffset(plain);

  ArgumentText result;
  std::string arguments = marked.substr(offset);
  if (!namesHoldMark(arguments)) {
    result.text = std::move(arguments);
    return result;
  }
  // Name the first character that lands in a name: each one alone marked.
  std::string single = plain.substr(offset);
  for (const Unconvertible& u : unconvertible) {
    if (u.offset < offset) continue;
    single[u.offset - offset] = mark;
    if (namesHoldMark(single)) {
      result.problem = "the command line holds " + u.description +
                       " in a name, which code page 932 cannot hold; nothing was done";
      return result;
    }
    single[u.offset - offset] = letter;
  }
  result.problem = "the command line holds a name that code page 932 cannot hold; nothing was done";
  return result;
}

}  // namespace cmdwrap::win32
