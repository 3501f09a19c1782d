// How a syntax file's encoding is judged, on the texts it must tell apart,
// each alone and among ASCII commands.
#include "platform/text_encoding.h"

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
      EXPECT_EQ(clipboardText(file, syntaxEncoding(file).value_or(TextEncoding::cp932)), expected) << row.text;
    }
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
    EXPECT_EQ(clipboardText(file, syntaxEncoding(file).value_or(TextEncoding::cp932)), expected);
  }
}

TEST(SyntaxEncoding, WhatTheRuleCannotTellIsCodePage932) {
  struct Case {
    const char* bytes;
    TextEncoding expected;
  };
  const Case cases[] = {
      {"", TextEncoding::cp932},
      {"FREQ x.\r\n", TextEncoding::cp932},  // ASCII reads alike
      // UTF-8 that is as plausible in code page 932: é alone is ﾃｩ, ± is ﾂｱ.
      {"VALUE LABELS x 1 \"\xc3\xa9\".", TextEncoding::cp932},
      {"TITLE \"\xc2\xb1"
       "5\".",
       TextEncoding::cp932},
      // A word makes the difference: "café" is a word, "cafﾃｩ" is not.
      {"VALUE LABELS x 1 \"\xc3\xa9\" 2 \"caf\xc3\xa9\".", TextEncoding::utf8},
      // No code page 932 text at all: UTF-8 however odd.
      {"TITLE \"\xc3\xa0\".", TextEncoding::utf8},
      // No UTF-8 at all: code page 932.
      {"TITLE \"\xe9\".", TextEncoding::cp932},
      // A combining mark after its letter (é written as e and U+0301).
      {"TITLE \"caf"
       "e\xcc\x81"
       "e\".",
       TextEncoding::utf8},
  };
  for (const Case& c : cases) EXPECT_EQ(syntaxEncoding(c.bytes), c.expected) << c.bytes;
}

TEST(SyntaxEncoding, TheUsersChoiceWins) {
  const std::string katakana = fileBytes(encodingRows[0]);
  EXPECT_EQ(syntaxEncoding(katakana), TextEncoding::cp932);
  EXPECT_EQ(syntaxEncoding(katakana, TextEncoding::utf8), TextEncoding::utf8);
  EXPECT_EQ(syntaxEncoding(katakana, std::nullopt), TextEncoding::cp932);
  EXPECT_EQ(syntaxEncoding("\"m\xc3\xa4nnlich\"", TextEncoding::cp932), TextEncoding::cp932);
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
