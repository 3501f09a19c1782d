#include "text/cp932.h"

#include <gtest/gtest.h>

namespace cmdwrap::cp932 {
namespace {

// ア is 0x83 0x41: its second byte is the letter A.
constexpr std::string_view katakanaA = "\x83\x41";
// The ideographic blank.
constexpr std::string_view wideBlank = "\x81\x40";

TEST(Cp932, LeadBytesAreTheTwoRanges) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = (byte >= 129 && byte <= 159) || (byte >= 224 && byte <= 252);
    EXPECT_EQ(isLeadByte(static_cast<unsigned char>(byte)), expected) << byte;
  }
}

TEST(Cp932, FindMatchesOnlyWhereACharacterStarts) {
  EXPECT_EQ(findAtCharStart("ab/ic", "/i"), 2u);
  // 0x81 0x2F is no character pair start for "/": the lead takes "/" along.
  EXPECT_EQ(findAtCharStart("\x81/i", "/i"), std::string_view::npos);
  EXPECT_EQ(findAtCharStart("\x81\x81/i", "/i"), 2u);
  EXPECT_EQ(findAtCharStart("x", "/i"), std::string_view::npos);
  // A lead byte at the very end is a character by itself.
  EXPECT_EQ(findAtCharStart("a\x81", "\x81"), 1u);
}

TEST(Cp932, TrimRemovesBothKindsOfBlankAtTheEnds) {
  EXPECT_EQ(trimBlanks("  a b  "), "a b");
  EXPECT_EQ(trimBlanks(std::string(wideBlank) + "a" + std::string(wideBlank) + " "), "a");
  EXPECT_EQ(trimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(trimBlanks("   "), "");
  // 0x81 0x81 0x40: the blank pair's first byte is the second byte of a character.
  EXPECT_EQ(trimBlanks("\x81\x81\x40"), "\x81\x81\x40");
}

TEST(Cp932, LowerCaseLeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(lowerAscii("/IIn.SPS"), "/iin.sps");
  EXPECT_EQ(lowerAscii(std::string(katakanaA) + "A"), std::string(katakanaA) + "a");
}

TEST(Cp932, PatternsIgnoreAsciiCase) {
  struct Case {
    std::string_view pattern, name;
    bool matches;
  };
  const Case cases[] = {
      {"*.sbs", "Weekly.SBS", true},
      {"w?ekly.sbs", "weekly.sbs", true},
      {"*", ".hidden", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"?", katakanaA, true},
      {"??", katakanaA, false},
      {"a", katakanaA, false},
      {"\x83\x61", katakanaA, false},  // the trail byte is not folded
      {"weekly.sbs", "weekly.sbs", true},
      {"", "", true},
      {"*", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(Cp932, EqualIgnoringCaseComparesCharacters) {
  EXPECT_TRUE(equalIgnoringCase("Weekly.SPS", "weekly.sps"));
  EXPECT_FALSE(equalIgnoringCase("weekly.sps", "weekly.spss"));
  EXPECT_FALSE(equalIgnoringCase(katakanaA, "\x83\x61"));
}

}  // namespace
}  // namespace cmdwrap::cp932
