#include "text/text_encoding.h"

#include <string>

#include "text/cp932.h"
#include "text/cp932_unicode.h"
#include "text/utf8.h"

namespace cmdwrap {
namespace {

// The kinds of character the rule tells apart. Every alphabet beyond these
// is a script of its own, numbered from `otherScripts`.
enum Kind : unsigned {
  separator,  // blanks, digits, punctuation, symbols: between words
  latin,
  greek,
  cyrillic,
  wide,      // hiragana, full-width katakana, kanji, full-width letters
  halfKana,  // half-width katakana
  mark,      // combining marks: part of the letter before them
  odd,       // modifier letters, IPA, C1 controls, private use: no word holds them
  otherScripts,
};

bool within(char32_t code, char32_t first, char32_t last) { return code >= first && code <= last; }

Kind kindOf(char32_t code) {
  if (code < 0x80) {
    return within(code | 0x20, 'a', 'z') ? latin : separator;
  }
  if (within(code, 0x80, 0x9F) || within(code, 0x250, 0x2FF) || within(code, 0xE000, 0xF8FF)) {
    return odd;
  }
  if (within(code, 0xA0, 0xBF) || code == 0xD7 || code == 0xF7) return separator;
  if (within(code, 0xC0, 0x24F) || within(code, 0x1E00, 0x1EFF)) return latin;
  if (within(code, 0x300, 0x36F)) return mark;
  if (within(code, 0x370, 0x3FF) || within(code, 0x1F00, 0x1FFF)) return greek;
  if (within(code, 0x400, 0x52F)) return cyrillic;
  if (within(code, 0x2000, 0x2BFF) || within(code, 0x3000, 0x303F) ||
      within(code, 0xFF01, 0xFF20) || within(code, 0xFF3B, 0xFF40) ||
      within(code, 0xFF5B, 0xFF65) || within(code, 0xFFE0, 0xFFEF)) {
    return separator;
  }
  if (within(code, 0x3040, 0x30FF) || within(code, 0x3400, 0x4DBF) ||
      within(code, 0x4E00, 0x9FFF) || within(code, 0xF900, 0xFAFF) ||
      within(code, 0xFF21, 0xFF5A)) {
    return wide;
  }
  if (within(code, 0xFF66, 0xFF9F)) return halfKana;
  // Any other alphabet: a script per block of 128 code points.
  return static_cast<Kind>(otherScripts + (code >> 7));
}

// Counts the odd words of one reading of a text, fed a character at a time.
class OddWords {
 public:
  void add(char32_t code) {
    const Kind kind = kindOf(code);
    if (kind == separator) {
      endWord();
      return;
    }
    if (kind == mark) {
      if (letters_ == 0) odd_ = true;
      return;
    }
    ++letters_;
    if (code < 0x80) {
      asciiLetters_ = true;
      return;
    }
    beyondAscii_ = true;
    if (kind == odd || (script_ != separator && script_ != kind)) odd_ = true;
    script_ = kind;
  }

  unsigned count() {
    endWord();
    return count_;
  }

 private:
  void endWord() {
    if (beyondAscii_ || odd_) {
      // ASCII letters go with Latin letters, and with Japanese (Tシャツ).
      if (asciiLetters_ && script_ != latin && script_ != wide) odd_ = true;
      if (odd_) ++count_;
    }
    letters_ = 0;
    asciiLetters_ = beyondAscii_ = odd_ = false;
    script_ = separator;
  }

  unsigned count_ = 0;
  unsigned letters_ = 0;
  bool asciiLetters_ = false;
  bool beyondAscii_ = false;
  bool odd_ = false;
  Kind script_ = separator;
};

}  // namespace

TextEncoding syntaxEncoding(std::string_view text) {
  if (!utf8::isBeyondAscii(text)) return TextEncoding::cp932;
  OddWords asCp932;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const auto code = cp932::toUnicode(text.substr(at, length));
    if (!code) return TextEncoding::utf8;
    asCp932.add(*code);
    at += length;
  }
  OddWords asUtf8;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8::charLength(text, at);
    asUtf8.add(utf8::decode(text, at, length));
    at += length;
  }
  return asUtf8.count() < asCp932.count() ? TextEncoding::utf8 : TextEncoding::cp932;
}

TextEncoding syntaxEncoding(std::string_view text, std::optional<TextEncoding> chosen) {
  return chosen ? *chosen : syntaxEncoding(text);
}

TextChoice textChoice(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  const std::string name = cp932::lowerAscii(value);
  if (name == "cp932" || name == "shift_jis" || name == "sjis") return {TextEncoding::cp932, {}};
  if (name == "utf-8" || name == "utf8") return {TextEncoding::utf8, {}};
  return {std::nullopt, std::string(textVariable) + " is \"" + value +
                            "\", which names no encoding: set it to cp932 or utf-8, or unset it"};
}

}  // namespace cmdwrap
