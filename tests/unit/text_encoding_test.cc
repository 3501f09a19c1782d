// How a syntax file's encoding is judged, on the texts it must tell apart,
// each alone and among ASCII commands.
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include "support/encoding_rows.h"

namespace cmdwrap {
namespace {

using testing::clipboardText;
using testing::encodingRows;
using testing::fileBytes;

// The encoding judgeSyntax takes, or nullopt when it takes none.
std::optional<TextEncoding> syntaxEncoding(std::string_view text,
                                           std::optional<TextEncoding> chosen = std::nullopt) {
  const SyntaxJudgement judgement = judgeSyntax(text, chosen);
  if (judgement.verdict != SyntaxJudgement::Verdict::decided) return std::nullopt;
  return judgement.encoding;
}

std::string amongCommands(const std::string& bytes) {
  return "GET FILE='survey.sav'.\r\nFREQUENCIES VARIABLES=q1 q2.\r\nVALUE LABELS q1 1 " + bytes +
         ".\r\nCROSSTABS q1 BY q2.\r\nEXECUTE.\r\n";
}

TEST(SyntaxEncoding, EveryRowAloneAndAmongCommandsReachesTheClipboardUnchanged) {
  for (const auto& row : encodingRows) {
    const std::string bytes = fileBytes(row);
    for (const std::string& file : {bytes + "\r\n", bytes, amongCommands(bytes)}) {
      const std::string expected = file.substr(0, file.find(bytes)) + row.text +
                                   file.substr(file.find(bytes) + bytes.size());
      const auto encoding = syntaxEncoding(file);
      ASSERT_TRUE(encoding.has_value()) << row.text << " in " << file;
      EXPECT_EQ(clipboardText(file, *encoding), expected) << row.text;
    }
  }
}

TEST(SyntaxEncoding, HardRowsReachTheClipboardAsWrittenOrAreRefused) {
  for (const auto& row : testing::hardRows) {
    const std::string file = testing::hardFile(row);
    const SyntaxJudgement judgement = judgeSyntax(file);
    if (row.refused) {
      EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::undecided) << row.what;
      continue;
    }
    ASSERT_EQ(judgement.verdict, SyntaxJudgement::Verdict::decided) << row.what;
    EXPECT_EQ(judgement.markLength, row.mark ? 3u : 0u) << row.what;
    const std::string expected =
        "GET FILE='survey.sav'.\r\n" + std::string(row.text) + "\r\nFREQUENCIES VARIABLES=q1.\r\n";
    EXPECT_EQ(clipboardText(file.substr(judgement.markLength), judgement.encoding), expected)
        << row.what;
  }
}

TEST(SyntaxEncoding, AllRowsOfOneEncodingInOneFile) {
  for (const TextEncoding encoding : {TextEncoding::cp932, TextEncoding::utf8}) {
    std::string file, expected;
    for (const auto& row : encodingRows) {
      if (row.file != encoding) continue;
      file += amongCommands(fileBytes(row));
      expected += amongCommands(row.text);
    }
    const auto judged = syntaxEncoding(file);
    ASSERT_TRUE(judged.has_value());
    EXPECT_EQ(clipboardText(file, *judged), expected);
  }
}

TEST(SyntaxEncoding, WhatTheRuleCannotTellIsRefused) {
  struct Case {
    const char* bytes;
    std::optional<TextEncoding> expected;  // nullopt: undecided
  };
  const Case cases[] = {
      {"", TextEncoding::cp932},
      {"FREQ x.\r\n", TextEncoding::cp932},  // ASCII reads alike
      // The same bytes both ways, and as likely: ± or ﾂｱ, о or ﾐｾ, ö or ﾃｶ.
      {"TITLE \"\xc2\xb1"
       "5\".",
       std::nullopt},
      {"TITLE \"\xd0\xbe\".", std::nullopt},
      {"TITLE \"\xc3\xb6\".", std::nullopt},
      // A word makes the difference: "café" is a word, "cafﾃｩ" is not.
      {"VALUE LABELS x 1 \"\xc3\xa9\" 2 \"caf\xc3\xa9\".", TextEncoding::utf8},
      // No code page 932 text at all: UTF-8 however odd.
      {"TITLE \"\xc3\xa0\".", TextEncoding::utf8},
      // No UTF-8 at all: code page 932.
      {"TITLE \"\xe9\x40\".", TextEncoding::cp932},
      // A combining mark after its letter (é written as e and U+0301).
      {"TITLE \"caf"
       "e\xcc\x81"
       "e\".",
       TextEncoding::utf8},
      // Short Japanese UTF-8 that the odd-word rule took for code page 932:
      // 秘書室 (遘俶嶌螳､), アイニク; Cyrillic (победа, ﾐｿﾐｾﾐｱﾐｵﾐｴﾐｰ) and
      // Vietnamese.
      {"TITLE \"\xe7\xa7\x98\xe6\x9b\xb8\xe5\xae\xa4\".", TextEncoding::utf8},
      {"TITLE \"\xe3\x82\xa2\xe3\x82\xa4\xe3\x83\x8b\xe3\x82\xaf\".", TextEncoding::utf8},
      {"TITLE \"\xd0\xbf\xd0\xbe\xd0\xb1\xd0\xb5\xd0\xb4\xd0\xb0\".", TextEncoding::utf8},
      {"TITLE \"Vi\xe1\xbb\x87t Nam\".", TextEncoding::utf8},
      // Half-width katakana said twice reads as one letter twice: ﾐｴﾐｴ, дд.
      {"TITLE \"\xd0\xb4\xd0\xb4\".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(syntaxEncoding(c.bytes), c.expected) << c.bytes;
  EXPECT_GE(readingBalance("TITLE \"\xd0\xbf\xd0\xbe\xd0\xb1\xd0\xb5\xd0\xb4\xd0\xb0\"."),
            syntaxMargin);
  EXPECT_LE(readingBalance("TITLE \"\xca\xb2\"."), -syntaxMargin);  // ﾊｲ, not ʲ
}

TEST(SyntaxEncoding, AnUndecidedTextSaysWhereItsFirstByteBeyondAsciiIs) {
  const SyntaxJudgement judgement = judgeSyntax("FREQ x.\r\nTITLE \"\xd0\xbe\".\r\n");
  EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::undecided);
  EXPECT_EQ(judgement.at, 16u);
}

TEST(SyntaxEncoding, AByteOrderMarkDecidesUtf8AndIsNoPartOfTheText) {
  // ﾊｲ in code page 932 would be taken as such without the mark.
  const std::string kana = "TITLE \"\xca\xb2\".";
  EXPECT_EQ(syntaxEncoding(kana), TextEncoding::cp932);
  SyntaxJudgement judgement = judgeSyntax("\xef\xbb\xbf" + kana);
  EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::decided);
  EXPECT_EQ(judgement.encoding, TextEncoding::utf8);
  EXPECT_EQ(judgement.markLength, 3u);
  judgement = judgeSyntax(
      "\xef\xbb\xbf"
      "FREQ x.");
  EXPECT_EQ(judgement.encoding, TextEncoding::utf8);
  EXPECT_EQ(judgement.markLength, 3u);
  // Code page 932 after the mark (男性): refused at its first byte.
  judgement = judgeSyntax(
      "\xef\xbb\xbf"
      "TITLE \"\x92\x6a\x90\xab\".");
  EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::notText);
  EXPECT_EQ(judgement.at, 10u);
  EXPECT_EQ(judgement.length, 1u);
  // The user's choice wins over the mark; UTF-8 chosen leaves it out too.
  judgement = judgeSyntax("\xef\xbb\xbf" + kana, TextEncoding::utf8);
  EXPECT_EQ(judgement.markLength, 3u);
  // As code page 932 the mark is no text (0xEFBB has no character).
  judgement = judgeSyntax("\xef\xbb\xbf" + kana, TextEncoding::cp932);
  EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::notText);
  EXPECT_EQ(judgement.at, 0u);
  EXPECT_EQ(judgement.length, 2u);
}

TEST(SyntaxEncoding, TheFirstByteThatFitsNeitherReadingIsNamed) {
  struct Case {
    const char* bytes;
    std::size_t at, length;
  };
  const Case cases[] = {
      {"A\r\nB \x81\r\nC", 5, 1},  // a lead byte at the end of a line
      {"x \x85\x40", 2, 2},        // a code page 932 code with no character
      {"x \x80", 2, 1},            // 0x80 and 0xA0 are neither
      {"x \xa0 y", 2, 1},          //
      {"\x82\xa0 \xfd", 3, 1},     // あ, then 0xFD
      // あ in UTF-8, then a lead byte before CR: code page 932 stops at あ's
      // second byte, UTF-8 further on.
      {"\xe3\x81\x82 \x81\r", 4, 1},
  };
  for (const Case& c : cases) {
    const SyntaxJudgement judgement = judgeSyntax(c.bytes);
    EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::notText) << c.bytes;
    EXPECT_EQ(judgement.at, c.at) << c.bytes;
    EXPECT_EQ(judgement.length, c.length) << c.bytes;
  }
}

TEST(SyntaxEncoding, TheUsersChoiceWins) {
  const std::string katakana = fileBytes(encodingRows[0]);
  EXPECT_EQ(syntaxEncoding(katakana), TextEncoding::cp932);
  EXPECT_EQ(syntaxEncoding(katakana, TextEncoding::utf8), TextEncoding::utf8);
  EXPECT_EQ(syntaxEncoding(katakana, std::nullopt), TextEncoding::cp932);
  EXPECT_EQ(syntaxEncoding("\"m\xc3\xa4nnlich\"", TextEncoding::cp932), TextEncoding::cp932);
  // Undecided bytes are what the user says.
  EXPECT_EQ(syntaxEncoding("\xd0\xbe", TextEncoding::utf8), TextEncoding::utf8);
  EXPECT_EQ(syntaxEncoding("\xd0\xbe", TextEncoding::cp932), TextEncoding::cp932);
  // Bytes that are not the chosen encoding's text are refused.
  const SyntaxJudgement judgement = judgeSyntax("ok \x92\x6a", TextEncoding::utf8);
  EXPECT_EQ(judgement.verdict, SyntaxJudgement::Verdict::notText);
  EXPECT_EQ(judgement.at, 3u);
  EXPECT_EQ(judgeSyntax("ok \xc3\xa0", TextEncoding::cp932).verdict,
            SyntaxJudgement::Verdict::notText);
}

TEST(SyntaxEncoding, ValuesOfTheVariable) {
  struct Case {
    const char* value;
    std::optional<TextEncoding> encoding;
    bool valid;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, true},
      {"", std::nullopt, true},
      {"cp932", TextEncoding::cp932, true},
      {"CP932", TextEncoding::cp932, true},
      {"Shift_JIS", TextEncoding::cp932, true},
      {"sjis", TextEncoding::cp932, true},
      {"utf-8", TextEncoding::utf8, true},
      {"UTF8", TextEncoding::utf8, true},
      {"latin1", std::nullopt, false},
      {"utf-8 ", std::nullopt, false},
  };
  EXPECT_EQ(textChoice("latin1").problem,
            "CMDWRAP_TEXT is \"latin1\", which names no encoding: set it to cp932 or utf-8, or "
            "unset it");
  for (const Case& c : cases) {
    const TextChoice choice = textChoice(c.value);
    EXPECT_EQ(choice.encoding, c.encoding) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(choice.problem.empty(), c.valid) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace cmdwrap
