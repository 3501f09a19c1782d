// What the fuzz targets that make scripts share: the script of a line table,
// emitted line by line, checked against the syntax lines it must rebuild.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/failure.h"
#include "fuzz/fuzz_check.h"
#include "script/script.h"
#include "support/script_text.h"
#include "table/line_table.h"

namespace cmdwrap::fuzz {

// The lines forEachScriptLine emitted, with their positions, and the
// run-time error that ended it early, if any.
struct EmittedScript {
  std::vector<std::string> lines;
  std::vector<unsigned> positions;
  std::optional<RuntimeError> error;
};

inline EmittedScript emitScript(const LineTable& table) {
  EmittedScript script;
  try {
    forEachScriptLine(table, [&](std::string_view line, unsigned position) {
      script.lines.emplace_back(line);
      script.positions.push_back(position);
    });
  } catch (const RuntimeError& e) {
    script.error = e;
  }
  return script;
}

// Checks that the script emitted holds the head, one command line for each
// of `lines` (one for an empty line when there are none) whose string
// literal reads back as that line, and the tail, each at its position; its
// size with the line ends is scriptSize. When `commandLines` is less than
// that, the emission must have stopped after that many command lines with
// the read failure of a shortened input (94, 62).
inline void checkScript(const LineTable& table, const EmittedScript& script,
                        std::vector<std::string> lines,
                        std::size_t commandLines = static_cast<std::size_t>(-1)) {
  if (lines.empty()) lines.emplace_back();
  const bool whole = commandLines >= lines.size();
  const std::size_t count = whole ? lines.size() : commandLines;
  const std::size_t emitted = 2 + count + (whole ? 2 : 0);
  FUZZ_CHECK(script.lines.size() == emitted);
  FUZZ_CHECK(script.error.has_value() != whole);
  if (!whole) {
    FUZZ_CHECK(script.error->position() == position::readLine &&
               script.error->number() == errnum::inputPastEnd);
  }
  FUZZ_CHECK(script.lines[0] == ScriptTemplate::head[0] &&
             script.positions[0] == position::writeHead1);
  FUZZ_CHECK(script.lines[1] == ScriptTemplate::head[1] &&
             script.positions[1] == position::writeHead2);
  std::size_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& line = script.lines[2 + k];
    FUZZ_CHECK(script.positions[2 + k] == position::writeCommand);
    FUZZ_CHECK(testing::literalOf(line) == lines[k]);
    size += line.size() + 2;
  }
  if (!whole) return;
  FUZZ_CHECK(script.lines[2 + count] == ScriptTemplate::tail[0] &&
             script.positions[2 + count] == position::writeTail1);
  FUZZ_CHECK(script.lines[3 + count] == ScriptTemplate::tail[1] &&
             script.positions[3 + count] == position::writeTail2);
  for (const std::string_view fixed : ScriptTemplate::head) size += fixed.size() + 2;
  for (const std::string_view fixed : ScriptTemplate::tail) size += fixed.size() + 2;
  FUZZ_CHECK(scriptSize(table) == size);
}

}  // namespace cmdwrap::fuzz
