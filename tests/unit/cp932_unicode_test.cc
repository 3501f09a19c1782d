// The program's own code page 932 table, as both platforms use it.
#include "text/cp932_unicode.h"

#include <gtest/gtest.h>

#include "text/cp932.h"

namespace cmdwrap {
namespace {

// Codes from 0x100 up are written high byte first, so 0x82A0 becomes 0x82 0xA0. Code 0 gives a
// string of one NUL byte, not an empty one.
std::string bytes(unsigned code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

TEST(Cp932Table, KnownCharactersBothWays) {
  struct Case {
    unsigned code;
    char32_t unicode;
  };
  // The single bytes 0xA1 to 0xDF lie at a fixed distance from their characters: 0xA1 + 0xFEC0 is
  // 0xFF61, and 0xDF + 0xFEC0 is 0xFF9F.
  const Case cases[] = {
      {0x00, 0x0000},   {0x5C, 0x005C},   {0x7E, 0x007E},   {0xA1, 0xFF61},   {0xCA, 0xFF8A},
      {0xDF, 0xFF9F},   {0x8140, 0x3000}, {0x815F, 0xFF3C}, {0x8160, 0xFF5E}, {0x8161, 0x2225},
      {0x817C, 0xFF0D}, {0x8191, 0xFFE0}, {0x82A0, 0x3042}, {0x889F, 0x4E9C}, {0x926A, 0x7537},
      {0xF040, 0xE000}, {0xF9FC, 0xE757}, {0xFA40, 0x2170}, {0xFC4B, 0x9ED1},
  };
  for (const Case& c : cases) {
    // The fallback lies outside Unicode, so a missing character fails the comparison. Zero would
    // not do, as it is the right answer for code 0x00.
    EXPECT_EQ(cp932::toUnicode(bytes(c.code)).value_or(0xFFFFFFFF), c.unicode)
        << std::hex << c.code;
    std::string out;
    EXPECT_TRUE(cp932::appendFromUnicode(c.unicode, out)) << std::hex << c.code;
    EXPECT_EQ(out, bytes(c.code)) << std::hex << c.code;
  }
}

TEST(Cp932Table, UnassignedCodesHaveNoCharacter) {
  for (unsigned code :
       {0x80u, 0xA0u, 0xFDu, 0xFEu, 0xFFu, 0x81ADu, 0x8540u, 0xEFFCu, 0xFC4Cu, 0x817Fu, 0x81FDu}) {
    EXPECT_FALSE(cp932::toUnicode(bytes(code)).has_value()) << std::hex << code;
  }
  EXPECT_FALSE(cp932::toUnicode("\x81").has_value());  // a lead byte alone
}

// Every assigned code goes to Unicode and back to itself, or, for the 398
// duplicates, to the code the code page prefers for the same character.
TEST(Cp932Table, EveryCodeComesBackAsItselfOrItsPreferredDuplicate) {
  unsigned assigned = 0, duplicates = 0;
  for (unsigned code = 0; code < 0x10000; ++code) {
    // A high byte that is no lead byte would make these two bytes two characters, not one code.
    if (code >= 0x100 && !cp932::isLeadByte(static_cast<unsigned char>(code >> 8))) continue;
    // A lead byte by itself is half a character and has no place in the count.
    if (code < 0x100 && cp932::isLeadByte(static_cast<unsigned char>(code))) continue;
    const auto unicode = cp932::toUnicode(bytes(code));
    if (!unicode) continue;
    ++assigned;
    std::string back;
    ASSERT_TRUE(cp932::appendFromUnicode(*unicode, back)) << std::hex << code;
    if (back != bytes(code)) {
      ++duplicates;
      // The preferred code must stand for the same character, or the way back would have changed
      // the text.
      EXPECT_EQ(cp932::toUnicode(back).value_or(0), *unicode) << std::hex << code;
    }
  }
  // The single bytes are 0x00 to 0x7F, 128 of them, and 0xA1 to 0xDF, 63 more; the rest take two
  // bytes.
  EXPECT_EQ(assigned, 191u + 9604u);
  EXPECT_EQ(duplicates, 398u);
}

TEST(Cp932Table, CharactersOtherConvertersChangeAreRefusedAndNamed) {
  struct Case {
    char32_t from;
    const char* refusal;
  };
  const Case cases[] = {
      {0x00A5, "the character U+00A5, which code page 932 turns into U+005C"},
      {0x203E, "the character U+203E, which code page 932 turns into U+007E"},
      {0x301C, "the character U+301C, which code page 932 turns into U+FF5E"},
      {0x2212, "the character U+2212, which code page 932 turns into U+FF0D"},
      {0x2014, "the character U+2014, which code page 932 turns into U+2015"},
      {0x2016, "the character U+2016, which code page 932 turns into U+2225"},
      {0x00A2, "the character U+00A2, which code page 932 turns into U+FFE0"},
      {0x00A3, "the character U+00A3, which code page 932 turns into U+FFE1"},
      {0x00AC, "the character U+00AC, which code page 932 turns into U+FFE2"},
      {0x00E9, "the character U+00E9, which code page 932 cannot hold"},
      {0x1F600, "the character U+1F600, which code page 932 cannot hold"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(cp932::appendFromUnicode(c.from, out));
    // A refused character leaves the string as it was, so a caller that has already collected text
    // does not find half a character at its end.
    EXPECT_EQ(out, "");
    // The wording tells two cases apart: a similar character that would silently take the place of
    // this one, and no character at all.
    EXPECT_EQ(cp932::refusal(c.from), c.refusal);
  }
}

TEST(Cp932Text, NamesComeBackUnchangedOrAreRefusedWithTheCulprit) {
  struct Case {
    std::string utf8;
    std::optional<std::string> cp932;
    std::string problem;
  };
  // The last rows are broken UTF-8 of different kinds: 0xC0 0xAF is an overlong "/", 0xE3 0x81
  // stops before its third byte, and 0xF4 0x90 0x80 0x80 would be U+110000, one past the last
  // character.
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
    EXPECT_EQ(problem, c.problem) << c.utf8;
  }
}

TEST(Cp932Text, MarkingKeepsEveryOtherCharacter) {
  std::vector<std::string> problems;
  // Found by fuzzing: control bytes, NUL and a question mark convert as they are.
  const std::string input(
      "b\x7f"
      "b\x7f\0\0?`\0\0",
      10);
  // The length of 10 is given to the string because a plain literal would end at its first NUL.
  EXPECT_EQ(utf8ToCp932Marking(input, cp932::unconvertibleMark, problems), input);
  EXPECT_TRUE(problems.empty());
  // One mark replaces one culprit, whatever its length: the two bytes of U+00A5 become a single
  // 0xFF. The literals are split before "b" because the hex escape would otherwise take that
  // letter as another digit.
  EXPECT_EQ(utf8ToCp932Marking("a\xc2\xa5"
                               "b\xff",
                               cp932::unconvertibleMark, problems),
            "a\xff"
            "b\xff");
  // The list is added to and not cleared, so the count holds for this call only because the one
  // before it found nothing.
  EXPECT_EQ(problems.size(), 2u);
}

TEST(Cp932Text, TextGoesToUtf8AndBackAndOnlyCodePage932TextDoes) {
  // ﾊｲ 男性 〜 with a backslash and a tilde
  const std::string cp932 = "\xca\xb2 \x92j\x90\xab \x81` \\~";
  const std::string utf8 = "\xef\xbe\x8a\xef\xbd\xb2 \xe7\x94\xb7\xe6\x80\xa7 \xef\xbd\x9e \\~";
  EXPECT_EQ(cp932ToUtf8(cp932), utf8);
  EXPECT_EQ(utf8ToCp932Exact(utf8), cp932);
  // The strict form gives no text at all for a lead byte without its second byte, for 0x0A in the
  // place of that byte, or for an unassigned code.
  EXPECT_EQ(cp932ToUtf8("a\x81"), std::nullopt);
  EXPECT_EQ(cp932ToUtf8("\x81\x0a"), std::nullopt);
  EXPECT_EQ(cp932ToUtf8("\xff"), std::nullopt);
  // For display nothing is refused: the lone lead byte, the line feed, the tab and 0xFF turn into
  // one question mark each, and the text around them stays.
  EXPECT_EQ(cp932ToUtf8ForDisplay("a\x81\x0a\tb\xff\xca"),
            "a??"
            "?b?\xef\xbe\x8a");
}

}  // namespace
}  // namespace cmdwrap
