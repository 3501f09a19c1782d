// The converter on any line: the command line is one script line (no CR or
// LF in it) whose string literal, read back the way the script's interpreter
// reads it (doubled quotes, " & vbCr & " and " & vbLf & "), is the line.
// Then a table of many lines through convertLines and forEachScriptLine: the
// input's first byte separates its lines, which may hold any other byte
// (the empty input is the table of no lines). The
// count line stands at column 17 of row 10 with the number of lines, and the
// script holds the head, one command line for each line that reads back as
// it (one for an empty line when there is none), and the tail, as many bytes
// as scriptSize says.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/script_check.h"
#include "script/script.h"
#include "support/script_text.h"
#include "system/interrupts.h"
#include "table/line_table.h"
#include "support/fakes.h"
#include "window/console.h"

namespace {

void checkOneLine(std::string_view line) {
  const std::string commandLine = cmdwrap::makeCommandLine(line);
  FUZZ_CHECK(commandLine.find_first_of("\r\n") == std::string::npos);
  const auto readBack = cmdwrap::testing::literalOf(commandLine);
  FUZZ_CHECK(readBack.has_value());
  FUZZ_CHECK(*readBack == line);
}

void checkTable(std::string_view input) {
  // The empty input is the empty table.
  const char separator = input.empty() ? '\0' : input[0];
  std::vector<std::string> lines;
  for (std::string_view rest = input.substr(input.empty() ? 0 : 1); !rest.empty();) {
    const std::size_t end = rest.find(separator);
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (lines.size() > cmdwrap::LineTable::maxLines) return;
  auto table = std::make_unique<cmdwrap::LineTable>();
  for (std::size_t k = 0; k < lines.size(); ++k) table->sourceLines[k + 1] = lines[k];
  table->lineCount = lines.size();

  cmdwrap::testing::FakeDisplay display(false);
  cmdwrap::Console console(display);
  cmdwrap::NoInterrupts interrupts;
  cmdwrap::convertLines(*table, console, interrupts);
  FUZZ_CHECK(display.lines.size() == 1);
  const std::string& countLine = display.lines[0].first;
  const std::string number = cmdwrap::numberItem(static_cast<long long>(lines.size()));
  FUZZ_CHECK(countLine.compare(0, number.size(), number) == 0);
  FUZZ_CHECK(console.screen().rowText(10) == std::string(17, ' ') + countLine);
  cmdwrap::fuzz::checkScript(*table, cmdwrap::fuzz::emitScript(*table), lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkOneLine(input);
  checkTable(input);
  return 0;
}
