// What a text's bytes are. Where the program made the bytes itself (the
// clipboard's text, converted in by the platform) it knows, and says so with
// this value all the way to the edge that converts them; only a syntax file's
// bytes have to be judged, by judgeSyntax alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cmdwrap {

enum class TextEncoding { cp932, utf8 };

// How the bytes of a syntax file are read when its script leaves the program
// as text (the clipboard): a pure function of the bytes, unless the user
// chose the encoding (`chosen`, from CMDWRAP_TEXT), whose choice wins.
//
// A UTF-8 byte order mark at the start decides UTF-8 (and is no part of the
// text). Bytes that are text in one reading only are that reading's: most
// code page 932 text is no UTF-8 (its lead bytes 0x81-0x9F cannot start a
// UTF-8 character), most UTF-8 beyond Latin is no code page 932 text. Where
// both readings are possible, each is weighed by how common its characters
// are in real text (text_frequencies.inc: level 1 kanji and kana are common,
// level 2 kanji and half-width katakana rare, and rarer still inside a word
// of another script), and the one that is more likely by a clear margin is
// taken; within the margin the text is undecided, and the run refuses to
// guess. Plain ASCII is code page 932, which reads it alike.
struct SyntaxJudgement {
  enum class Verdict {
    decided,    // `encoding` reads it
    undecided,  // both readings are as likely: the user has to choose
    notText,    // a byte fits no reading (the chosen one, when chosen)
  };
  Verdict verdict = Verdict::decided;
  TextEncoding encoding = TextEncoding::cp932;
  std::size_t markLength = 0;  // the byte order mark's bytes at the start, 0 or 3
  // notText: where the first character starts that fits neither reading
  // (the reading that got furthest), and its bytes; undecided: where the
  // first byte beyond ASCII is.
  std::size_t at = 0;
  std::size_t length = 0;
};
SyntaxJudgement judgeSyntax(std::string_view text,
                            std::optional<TextEncoding> chosen = std::nullopt);

// How far apart the two readings of `text` are, in half bits: positive when
// UTF-8 is the more likely, negative when code page 932 is; summed over the
// stretches between blanks, digits and punctuation, each counted only when
// it is itself further apart than `syntaxMargin`. For texts that both
// readings can hold; judgeSyntax takes a reading when the sum is at least
// `syntaxMargin` from 0.
int readingBalance(std::string_view text);
constexpr int syntaxMargin = 16;

// The environment variable with which the user chooses how syntax files are
// read, for a text judgeSyntax cannot tell.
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
