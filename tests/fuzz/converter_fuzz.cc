// The converter on any line: the command line is one script line (no CR or
// LF in it) whose string literal, read back the way the script's interpreter
// reads it (doubled quotes, " & vbCr & " and " & vbLf & "), is the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "script/script.h"
#include "support/script_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string commandLine = cmdwrap::makeCommandLine(line);
  FUZZ_CHECK(commandLine.find_first_of("\r\n") == std::string::npos);
  const auto readBack = cmdwrap::testing::literalOf(commandLine);
  FUZZ_CHECK(readBack.has_value());
  FUZZ_CHECK(*readBack == line);
  return 0;
}
