// Syntax texts whose encoding judgeSyntax must tell, as the clipboard
// must hold them (UTF-8) and with the encoding their file has: half-width
// katakana in code page 932 that are also valid UTF-8 (ﾊｲ reads ʲ as UTF-8),
// and UTF-8 words that are also valid code page 932 (ä reads ﾃ､).
#pragma once

#include <string>

#include "text/cp932_unicode.h"
#include "text/text_encoding.h"

namespace cmdwrap::testing {

struct EncodingRow {
  const char* text;   // UTF-8
  TextEncoding file;  // how the syntax file holds it
};

inline constexpr EncodingRow encodingRows[] = {
    {"\"\xef\xbe\x8a\xef\xbd\xb2\"", TextEncoding::cp932},                          // "ﾊｲ"
    {"\"\xef\xbe\x84\xef\xbd\xb3\xef\xbe\x8e\xef\xbd\xb8\"", TextEncoding::cp932},  // "ﾄｳﾎｸ"
    {"\"\xef\xbe\x8f\xef\xbd\xb2 \xef\xbe\x83\xef\xbd\xbd\"", TextEncoding::cp932},  // "ﾏｲ ﾃｽ"
    {"\"\xef\xbe\x83\xef\xbe\x9e\xef\xbd\xb0\xef\xbe\x80\"", TextEncoding::cp932},  // "ﾃﾞｰﾀ"
    {"\xe7\x94\xb7\xe6\x80\xa7", TextEncoding::cp932},                              // 男性
    {"\xe5\xa5\xb3\xe6\x80\xa7", TextEncoding::cp932},                              // 女性
    {"\"10\xef\xbd\x9e"
     "20\"",
     TextEncoding::cp932},                        // "10〜20", 0x8160
    {"\"m\xc3\xa4nnlich\"", TextEncoding::utf8},  // "männlich"
    {"\"weiblich\"", TextEncoding::utf8},
    {"\"Gr\xc3\xb6\xc3\x9f"
     "e, caf\xc3\xa9, \xc5\xbcona\"",
     TextEncoding::utf8},  // "Größe, café, żona"
    {"\"\xd0\xbc\xd1\x83\xd0\xb6\xd1\x81\xd0\xba\xd0\xbe\xd0\xb9\"",
     TextEncoding::utf8},                                          // "мужской"
    {"\xe3\x81\xaf\xe3\x81\x84", TextEncoding::utf8},              // はい
    {"\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88", TextEncoding::utf8},  // いいえ
    {"\xe7\x94\xb7\xe6\x80\xa7", TextEncoding::utf8},              // 男性
};

// Short texts of real files that the judging must not get wrong, as the
// clipboard must hold them (UTF-8): each file is a few commands with the
// text in a TITLE or a VALUE LABELS line. A file reaches the clipboard as
// written, or is refused (`refused`: the bytes read as well both ways); one
// with a byte order mark (`mark`) holds the mark before its first line and
// goes without it.
struct HardRow {
  const char* what;
  const char* text;   // UTF-8
  TextEncoding file;  // how the syntax file holds it
  bool mark = false;
  bool refused = false;
};

inline const HardRow hardRows[] = {
    {"short Japanese", "TITLE \"秘書室\".", TextEncoding::utf8},
    {"two labels of kanji", "VALUE LABELS q1 1 \"男性\" 2 \"女性\".", TextEncoding::utf8},
    {"katakana", "TITLE \"アイニク\".", TextEncoding::utf8},
    {"Cyrillic", "TITLE \"победа\".", TextEncoding::utf8},
    {"Vietnamese", "VALUE LABELS q1 1 \"người\" 2 \"Việt Nam\".", TextEncoding::utf8},
    {"Swedish", "TITLE \"årsager\".", TextEncoding::utf8},
    {"half-width katakana", "TITLE \"ﾃﾞｰﾀ\".", TextEncoding::cp932},
    {"half-width katakana that are UTF-8 too", "VALUE LABELS q1 1 \"ﾊｲ\" 2 \"ｲｲｴ\".",
     TextEncoding::cp932},
    {"code page 932 Japanese", "TITLE \"週次の集計\".", TextEncoding::cp932},
    {"a byte order mark", "TITLE \"ﾊｲ\".", TextEncoding::utf8, true},
    {"a byte order mark before ASCII", "FREQUENCIES q1.", TextEncoding::utf8, true},
    {"one Cyrillic letter or ﾐｾ", "TITLE \"о\".", TextEncoding::utf8, false, true},
    {"ﾅｼ or one Polish letter", "TITLE \"ﾅｼ\".", TextEncoding::cp932, false, true},
};

inline std::string fileBytesOf(const char* text, TextEncoding file) {
  return file == TextEncoding::utf8 ? std::string(text) : *utf8ToCp932Exact(text);
}

// A hard row's file.
inline std::string hardFile(const HardRow& row) {
  return std::string(row.mark ? "\xef\xbb\xbf" : "") + "GET FILE='survey.sav'.\r\n" +
         fileBytesOf(row.text, row.file) + "\r\nFREQUENCIES VARIABLES=q1.\r\n";
}

// The row's bytes as its file holds them.
inline std::string fileBytes(const EncodingRow& row) { return fileBytesOf(row.text, row.file); }

// A file's bytes as the clipboard gets them when they are read as
// `encoding`; empty when they are not that encoding's text.
inline std::string clipboardText(const std::string& bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::utf8) return bytes;
  return cp932ToUtf8(bytes).value_or("");
}

}  // namespace cmdwrap::testing
