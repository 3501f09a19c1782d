// The clipboard splitter on any text: the lines must be those of a plain
// model that walks the text character by character and ends a line at each
// CR LF that starts a character; a final CR LF gives no empty last line, and
// a 2001st line is a run-time error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard_transfer.h"
#include "errors/failure.h"
#include "fuzz/fuzz_check.h"
#include "system/interrupts.h"
#include "table/line_table.h"

namespace {

using cmdwrap::fuzz::charLengthAt;

std::vector<std::string> modelLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "\r\n") {
      lines.push_back(std::move(line));
      line.clear();
      at += 2;
      continue;
    }
    const std::size_t length = charLengthAt(text, at);
    line.append(text.substr(at, length));
    at += length;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = modelLines(text);
  auto table = std::make_unique<cmdwrap::LineTable>();
  cmdwrap::NoInterrupts interrupts;
  std::optional<cmdwrap::RuntimeError> error;
  try {
    cmdwrap::splitClipText(text, *table, interrupts);
  } catch (const cmdwrap::RuntimeError& e) {
    error = e;
  }
  if (expected.size() > cmdwrap::LineTable::maxLines) {
    FUZZ_CHECK(error && error->position() == cmdwrap::position::clipboardLine &&
               error->number() == cmdwrap::errnum::tableFull);
    return 0;
  }
  FUZZ_CHECK(!error);
  FUZZ_CHECK(table->lineCount == expected.size());
  for (std::size_t k = 1; k <= table->lineCount; ++k) {
    FUZZ_CHECK(table->sourceLines[k] == expected[k - 1]);
  }
  return 0;
}
