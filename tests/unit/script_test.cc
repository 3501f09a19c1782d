#include "script/script.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fakes.h"
#include "support/script_text.h"

namespace cmdwrap {
namespace {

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
  for (std::size_t k = 1; k <= table.lineCount; ++k) table.sourceLines[k] = numbers[k];
  convertLines(table, console, interrupts);
  const auto lines = scriptOf(table);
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
  const std::string alphabet = std::string("a \"\r\n\x81\x1a&", 9);
  unsigned seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const int length = static_cast<int>(seed % 40);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      line += alphabet[(seed >> 16) % alphabet.size()];
    }
    seed = seed * 1103515245u + 12345u;
    EXPECT_EQ(testing::literalOf(makeCommandLine(line)), line) << ::testing::PrintToString(line);
  }
}

}  // namespace
}  // namespace cmdwrap
