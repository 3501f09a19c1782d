/*
 * Checks the two ways from UTF-8 to code page 932 in the posix namespace. The exact one gives no
 * text as soon as something cannot be converted and describes the culprit through a pointer; the
 * marking one puts a mark in its place, goes on, and adds a description to a list.
 */
#include "platform/cp932_unicode.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace cmdwrap::posix {
namespace {

TEST(Encoding, NamesComeBackUnchangedOrAreRefusedWithTheCulprit) {
  struct Case {
    std::string utf8;
    std::optional<std::string> cp932;
    std::string problem;
  };
  const Case cases[] = {
      {"weekly.sps", "weekly.sps", ""},
      {"\xe9\x80\xb1.sps", "\x8fT.sps", ""},  // 週
      // A question mark is a character like any other, not a mark.
      {"a?b\x7f", "a?b\x7f", ""},
      {"a?\xc2\xa5", std::nullopt, "the character U+00A5, which code page 932 turns into U+005C"},
      {"\xc3\xa9", std::nullopt, "the character U+00E9, which code page 932 cannot hold"},
      {"x\xff", std::nullopt, "the byte 0xFF, which is not UTF-8"},
      {"\xc0\xaf", std::nullopt, "the bytes 0xC0 0xAF, which are not UTF-8"},
      {"\xe3\x81", std::nullopt, "the bytes 0xE3 0x81, which are not UTF-8"},
      {"\xf4\x90\x80\x80", std::nullopt, "the bytes 0xF4 0x90 0x80 0x80, which are not UTF-8"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(utf8ToCp932Exact(c.utf8, &problem), c.cp932) << c.utf8;
    // The string starts out empty for each case, so a successful conversion must leave it so.
    EXPECT_EQ(problem, c.problem) << c.utf8;
  }
}

TEST(Encoding, MarkingKeepsEveryOtherCharacter) {
  std::vector<std::string> problems;
  // Found by fuzzing: control bytes, NUL and a question mark convert as they are.
  const std::string input("b\x7f" "b\x7f\0\0?`\0\0", 10);
  EXPECT_EQ(utf8ToCp932Marking(input, cp932::unconvertibleMark, problems), input);
  EXPECT_TRUE(problems.empty());
  // A character that cannot be held and a byte that is not UTF-8 get the same mark; the list tells
  // them apart.
  EXPECT_EQ(utf8ToCp932Marking("a\xc2\xa5" "b\xff", cp932::unconvertibleMark, problems),
            "a\xff" "b\xff");
  EXPECT_EQ(problems.size(), 2u);
}

}  // namespace
}  // namespace cmdwrap::posix
