#include "system/win32/command_line.h"

#include <vector>

#include "app/command_line.h"
#include "system/win32/text.h"
#include "windows_rules/argument_offset.h"

namespace cmdwrap::win32 {

ArgumentText argumentText(std::wstring_view commandLine) {
  // A character code page 932 cannot give back unchanged stands in the text
  // as the mark; its description waits for the names to show whether it
  // matters. The mark is above 32, so the program's name is skipped as typed.
  std::string marked;
  std::vector<std::size_t> marks;  // offsets of the marks in `marked`
  std::vector<std::string> descriptions;
  for (std::size_t at = 0; at < commandLine.size();) {
    const std::size_t length = wideCharLength(commandLine, at);
    const std::wstring_view character = commandLine.substr(at, length);
    const auto converted = wideCharToCp932(character);
    if (converted && *converted != std::string(1, cp932::unconvertibleMark)) {
      marked += *converted;
    } else {
      marks.push_back(marked.size());
      descriptions.push_back(describeChar(character));
      marked += cp932::unconvertibleMark;
    }
    at += length;
  }
  const std::size_t offset = argumentOffset(marked);
  std::size_t skipped = 0;  // marks in the program's own name
  while (skipped < marks.size() && marks[skipped] < offset) ++skipped;

  ArgumentText result;
  std::string arguments = marked.substr(offset);
  const auto bad = firstMarkInNames(arguments);
  if (!bad) {
    result.text = std::move(arguments);
  } else {
    result.problem = "a file name on the command line holds " + descriptions[skipped + *bad] +
                     ", which code page 932 cannot hold exactly; nothing was done";
  }
  return result;
}

}  // namespace cmdwrap::win32
