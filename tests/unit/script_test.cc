/*
 * Tests the making of the script: a source line becomes a string literal in a command statement,
 * and a table of lines becomes a whole procedure around those statements. The cases go from single
 * lines (makeCommandLine) to the table (convertLines, forEachScriptLine, scriptSize) and to two
 * quote-doubling routines. Expected text comes from fixed strings, from a reader that undoes the
 * literal, or from a plain loop written here. The random cases use fixed seeds, so a failing line
 * comes back on the next run.
 */
#include "script/script.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "script/quote_doubling.h"
#include "support/fakes.h"
#include "support/script_text.h"

namespace cmdwrap {
namespace {

// Takes text that is already escaped and changes nothing in it, so an expected line does not
// depend on the escaping under test.
std::string command(std::string_view escaped) {
  return "strCommand = strCommand + \"" + std::string(escaped) + "\" &vbCrLf";
}

TEST(Script, CommandLinesDoubleQuotes) {
  struct Case {
    std::string_view source, escaped;
  };
  const Case cases[] = {
      {"GET FILE=\"a.sav\".", "GET FILE=\"\"a.sav\"\"."},
      {"", ""},
      {"FREQ x.", "FREQ x."},
      {"\"", "\"\""},
      {"end\"", "end\"\""},
      {"\"\"", "\"\"\"\""},
      {"'single'", "'single'"},
      {"\x93\xfa\x96\x7b\t\x1a", "\x93\xfa\x96\x7b\t\x1a"},
      // CR and LF kept inside a line keep the literal on one script line.
      {"a\nb", "a\" & vbLf & \"b"},
      {"a\rb", "a\" & vbCr & \"b"},
      {"\"\n\"", "\"\"\" & vbLf & \"\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(makeCommandLine(c.source), command(c.escaped));
}

std::vector<std::pair<std::string, unsigned>> scriptOf(const LineTable& table) {
  std::vector<std::pair<std::string, unsigned>> lines;
  forEachScriptLine(table, [&](std::string_view line, unsigned position) {
    lines.emplace_back(std::string(line), position);
  });
  return lines;
}

TEST(Script, NoLinesGiveOneEmptyCommandLine) {
  testing::FakeDisplay display;
  Console console(display);
  NoInterrupts interrupts;
  LineTable table;
  convertLines(table, console, interrupts);
  const auto lines = scriptOf(table);
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"Sub macrocompile()", 25},
      {"Dim strCommand As String", 26},
      {command(""), 28},
      {"objSpssApp.ExecuteCommands strCommand , False", 30},
      {"End Sub", 31}};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(console.screen().rowText(10),
            std::string(17, ' ') +
                " 0  \x8ds\x82\xf0scripts \x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xc4"
                "\x82\xa2\x82\xdc\x82\xb7\x81I");
}

TEST(Script, EveryLineIsConvertedInOrder) {
  testing::FakeDisplay display;
  Console console(display);
  NoInterrupts interrupts;
  LineTable table;
  table.lineCount = LineTable::maxLines;
  std::vector<std::string> numbers;
  for (std::size_t k = 0; k <= table.lineCount; ++k) numbers.push_back(std::to_string(k));
  // Source lines count from 1; numbers[0] only keeps the indexes equal. The vector is full before
  // the table takes from it, so no reallocation can move a string the table may still refer to.
  for (std::size_t k = 1; k <= table.lineCount; ++k) table.sourceLines[k] = numbers[k];
  convertLines(table, console, interrupts);
  const auto lines = scriptOf(table);
  // Two lines come before the commands and two after: 2000 source lines give 2004, with the first
  // command at index 2 and the last at 2 + 1999 = 2001.
  ASSERT_EQ(lines.size(), 2004u);
  EXPECT_EQ(lines[2].first, command("1"));
  EXPECT_EQ(lines[2001].first, command("2000"));
  EXPECT_EQ(console.screen().rowText(10).substr(17, 6), " 2000 ");
}

}  // namespace
}  // namespace cmdwrap

namespace cmdwrap {
namespace {

TEST(Script, EveryLineReadsBackAsItWas) {
  // The length 9 takes in the literal's closing NUL after the eight characters written, so lines
  // with a zero byte are tried too.
  const std::string alphabet = std::string("a \"\r\n\x81\x1a&", 9);
  unsigned seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const int length = static_cast<int>(seed % 40);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      line += alphabet[(seed >> 16) % alphabet.size()];
    }
    // One more step per round keeps the seed moving when the length is 0; without it the empty
    // line would repeat for all rounds left.
    seed = seed * 1103515245u + 12345u;
    EXPECT_EQ(testing::literalOf(makeCommandLine(line)), line) << ::testing::PrintToString(line);
  }
}

}  // namespace
}  // namespace cmdwrap

namespace cmdwrap {
namespace {

// Both ways of doubling quotes against the plain definition: every quote
// doubled, up to the first CR or LF, for lines of every length up to a few
// words and every place of their quotes and breaks.
TEST(QuoteDoubling, BothWaysAgreeWithThePlainDefinition) {
  const std::string alphabet = "aaaaaaaa\"\"\"\r\n\x81\xff";
  unsigned seed = 2024;
  std::string line;
  for (int round = 0; round < 20000; ++round) {
    line.clear();
    seed = seed * 1103515245u + 12345u;
    // Rounds 0 to 99 run once through the lengths 0 to 99; later ones draw a length from 0 to 89.
    const std::size_t length = round < 100 ? round : (seed >> 16) % 90;
    // Breaks are rare in most rounds, so that long runs reach the fast paths.
    const std::size_t letters = round % 3 == 0 ? alphabet.size() : alphabet.size() - 2;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      line += alphabet[(seed >> 16) % letters];
    }
    const char* const end = line.data() + line.size();
    std::string expected;
    const char* stop = line.data();
    for (; stop < end && *stop != '\r' && *stop != '\n'; ++stop) {
      expected += *stop;
      if (*stop == '"') expected += '"';
    }
    for (const auto way : {doubleQuotes, doubleQuotesByWords}) {
      std::string out(2 * line.size() + quoteDoublingSlack, '\0');
      const char* in = line.data();
      char* const outEnd = way(in, end, out.data());
      EXPECT_EQ(std::string(out.data(), outEnd), expected) << ::testing::PrintToString(line);
      // Each way moves its input pointer to where it stopped: the first CR or LF, or the end. Both
      // sides are char pointers, so EXPECT_EQ compares addresses, not text.
      EXPECT_EQ(in, stop) << ::testing::PrintToString(line);
    }
  }
}

TEST(Script, ACommandLineIsMadeInTheRoomGiven) {
  std::string room;
  const std::string_view first = makeCommandLine("a\"b", room);
  EXPECT_EQ(first, command("a\"\"b"));
  EXPECT_EQ(first.data(), room.data());
  // The earlier result lies in room, which this call may overwrite or move, so it is checked
  // before. The short line that follows must keep nothing of the 80000 quotes.
  EXPECT_EQ(makeCommandLine(std::string(40000, '"'), room), command(std::string(80000, '"')));
  EXPECT_EQ(makeCommandLine("x", room), command("x"));
}

TEST(Script, TheScriptSizeIsThatOfItsLines) {
  const std::string lines[] = {"", "FREQ \"x\".", "a\rb\nc", std::string(100, '"')};
  LineTable table;
  for (const std::string& line : lines) table.sourceLines[++table.lineCount] = line;
  std::size_t size = 0;
  forEachScriptLine(table, [&](std::string_view line, unsigned) { size += line.size() + 2; });
  EXPECT_EQ(scriptSize(table), size);
  // Quotes, CR and LF bytes at every place of a word, and bytes that differ
  // from them by one bit or by the high bit alone.
  const std::string near = "\"\r\n#\x0c\x0b\xa2\x8d\x8a\x22";
  std::vector<std::string> placedLines;
  for (std::size_t length = 0; length <= 300; length += 7) {
    std::string& line = placedLines.emplace_back();
    // Adding the length shifts the pattern from line to line: at length 7 the first three indexes
    // are 7, 8 and 1 (11 % 10).
    for (std::size_t k = 0; k < length; ++k) line += near[(k * k + length) % near.size()];
  }
  LineTable placed;
  for (const std::string& line : placedLines) placed.sourceLines[++placed.lineCount] = line;
  size = 0;
  forEachScriptLine(placed, [&](std::string_view line, unsigned) { size += line.size() + 2; });
  EXPECT_EQ(scriptSize(placed), size);
  // The four fixed lines have 18, 24, 45 and 7 characters. The empty command makes a fifth line,
  // and each line adds two bytes for its end.
  EXPECT_EQ(scriptSize(LineTable()), 18 + 24 + 45 + 7 + command("").size() + 5 * 2);
}

TEST(Script, AMappedInputFoundShorterStopsBeforeTheCommandLineItWouldGive) {
  testing::MemoryInput file("abc");
  // Two checks pass and the next finds the file shorter, so the commands for "one" and "two" are
  // already handed over when the error is thrown.
  file.shortenedAfterChecks = 2;
  LineTable table;
  table.mappedInput = &file;
  const std::string source[] = {"one", "two", "three"};
  for (const std::string& line : source) table.sourceLines[++table.lineCount] = line;
  std::vector<std::string> emitted;
  try {
    forEachScriptLine(table, [&](std::string_view line, unsigned) { emitted.emplace_back(line); });
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 94u);
    EXPECT_EQ(error.number(), 62);
  }
  const std::vector<std::string> expected = {"Sub macrocompile()", "Dim strCommand As String",
                                             command("one"), command("two")};
  EXPECT_EQ(emitted, expected);
}

}  // namespace
}  // namespace cmdwrap
