// What a text's bytes are. Where the program made the bytes itself (the
// clipboard's text, converted in by the platform) it knows, and says so with
// this value all the way to the edge that converts them; only a syntax file's
// bytes have to be judged, by syntaxEncoding alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap {

enum class TextEncoding { cp932, utf8 };

// How the bytes of a syntax file are read when its script leaves the program
// as text (the clipboard): a pure function of the bytes. UTF-8 only when the
// text is UTF-8 with a character beyond ASCII and either is no code page 932
// text or has fewer odd words as UTF-8 than as code page 932. A word (a run
// of letters) is odd when it mixes scripts (ĳθ; a Latin word with half-width
// katakana, cafﾃｩ; kanji with half-width katakana; ASCII letters with any
// alphabet but Latin), holds a modifier letter, a C1 control or a private-use
// character (ʲ), or starts with a combining mark. Code page 932 otherwise:
// also for a text that is as odd one way as the other, which is the case of
// a half-width katakana word that reads as one letter of an alphabet (ﾅｼ as
// ż) and of a UTF-8 word that reads as a katakana word (é alone as ﾃｩ).
TextEncoding syntaxEncoding(std::string_view text);

// The same, unless the user chose the encoding (`chosen`, from CMDWRAP_TEXT).
TextEncoding syntaxEncoding(std::string_view text, std::optional<TextEncoding> chosen);

// The environment variable with which the user chooses how syntax files are
// read, for the rare text syntaxEncoding misjudges.
constexpr const char* textVariable = "CMDWRAP_TEXT";

// What a value of CMDWRAP_TEXT asks for: "cp932" (or "shift_jis", "sjis") or
// "utf-8" (or "utf8"), in any case of letters; no choice when the variable
// is unset (null) or empty. Any other value gives no choice and a `problem`
// (plain ASCII but for the value itself) that says what the variable takes.
struct TextChoice {
  std::optional<TextEncoding> encoding;
  std::string problem;
};
TextChoice textChoice(const char* value);

}  // namespace cmdwrap
