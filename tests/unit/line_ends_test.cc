#include "text/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdwrap {
namespace {

struct Row {
  std::string desktop;  // as a Linux program puts it on the clipboard
  std::string program;  // as the program sees it
};

// Text that goes both ways unchanged: from the desktop to the program and
// back.
const Row bothWays[] = {
    {"", ""},
    {"one line", "one line"},
    {"\n", "\r\n"},
    {"FREQ a.\nFREQ b.\nEXECUTE.\n", "FREQ a.\r\nFREQ b.\r\nEXECUTE.\r\n"},
    {"FREQ a.\nEXECUTE.", "FREQ a.\r\nEXECUTE."},
    {"a\n\nb", "a\r\n\r\nb"},
    {"\n\n", "\r\n\r\n"},
    // A lone CR is no line end of either side's.
    {"a\rb", "a\rb"},
    {"a\r", "a\r"},
    {"\r", "\r"},
    {"\ra", "\ra"},
    // Double-byte characters keep their bytes: 日本 in code page 932 and
    // in UTF-8, and ﾊｲ (single bytes in code page 932).
    {"\x93\xfa\x96\x7b\n\x83\x81", "\x93\xfa\x96\x7b\r\n\x83\x81"},
    {"\xe6\x97\xa5\xe6\x9c\xac\nx", "\xe6\x97\xa5\xe6\x9c\xac\r\nx"},
    {"\xca\xb2\n", "\xca\xb2\r\n"},
};

TEST(LineEnds, EachLfOfTheDesktopIsACrLfOfTheProgram) {
  for (const Row& row : bothWays) {
    EXPECT_EQ(line_ends::toCrLf(row.desktop), row.program) << ::testing::PrintToString(row.desktop);
    EXPECT_EQ(line_ends::toLf(row.program), row.desktop) << ::testing::PrintToString(row.program);
  }
}

TEST(LineEnds, TextFromTheDesktop) {
  const Row rows[] = {
      // Windows line ends stay as they are: no CR is doubled.
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"A\r\r\nB", "A\r\r\nB"},
      // Mixed line ends: only the LF without its CR gets one.
      {"a\r\nb\nc", "a\r\nb\r\nc"},
      {"a\n\r\nb", "a\r\n\r\nb"},
      {"\r\n\n", "\r\n\r\n"},
      {"a\n\rb", "a\r\n\rb"},
      {"a\r\rb\n", "a\r\rb\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(line_ends::toCrLf(row.desktop), row.program) << ::testing::PrintToString(row.desktop);
  }
}

TEST(LineEnds, TextForTheDesktop) {
  const Row rows[] = {
      // A lone LF stays: it is no line end of the program's.
      {"a\nb", "a\nb"},
      {"a\n\nb", "a\r\n\nb"},
      {"a\r\nb", "a\r\r\nb"},  // the CR before the pair stays
      {"a\rb\n", "a\rb\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(line_ends::toLf(row.program), row.desktop) << ::testing::PrintToString(row.program);
  }
}

TEST(LineEnds, ALargeText) {
  std::string desktop, program;
  for (int i = 0; i < 100000; ++i) {
    desktop += "FREQ x" + std::to_string(i) + ".\n";
    program += "FREQ x" + std::to_string(i) + ".\r\n";
  }
  EXPECT_TRUE(line_ends::toCrLf(desktop) == program);
  EXPECT_TRUE(line_ends::toLf(program) == desktop);
}

}  // namespace
}  // namespace cmdwrap
