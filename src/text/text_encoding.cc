#include "text/text_encoding.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "text/cp932.h"
#include "text/cp932_unicode.h"
#include "text/utf8.h"

namespace cmdwrap {
namespace {

// How common characters are in real text, in half bits (-2 log2 of the
// share of its language's letters), by code point.
struct Frequency {
  char32_t code;
  unsigned char cost;
};
constexpr Frequency frequencies[] = {
#include "text/text_frequencies.inc"
};

bool within(char32_t code, char32_t first, char32_t last) { return code >= first && code <= last; }

// The kinds of character the weighing tells apart. Every alphabet beyond
// these is a script of its own, numbered from `otherScripts`.
enum Kind : unsigned {
  separator,  // blanks, digits, punctuation, symbols: between words
  latin,
  greek,
  cyrillic,
  wide,       // hiragana, full-width katakana, kanji, full-width letters
  halfKana,   // half-width katakana
  halfPunct,  // half-width ｡｢｣､･
  mark,       // combining marks: part of the letter before them
  odd,        // modifier letters, IPA, C1 controls, private use: no word holds them
  otherScripts,
};

Kind kindOf(char32_t code) {
  if (code < 0x80) return within(code | 0x20, 'a', 'z') ? latin : separator;
  if (within(code, 0x80, 0x9F) || within(code, 0x250, 0x2FF) || within(code, 0xE000, 0xF8FF) ||
      code >= 0xFFF0) {
    return odd;
  }
  if (within(code, 0xA0, 0xBF) || code == 0xD7 || code == 0xF7) return separator;
  if (within(code, 0xC0, 0x24F) || within(code, 0x1E00, 0x1EFF)) return latin;
  if (within(code, 0x300, 0x36F)) return mark;
  if (within(code, 0x370, 0x3FF) || within(code, 0x1F00, 0x1FFF)) return greek;
  if (within(code, 0x400, 0x52F)) return cyrillic;
  if (within(code, 0xFF61, 0xFF65)) return halfPunct;
  if (within(code, 0x2000, 0x2BFF) || within(code, 0x3000, 0x303F) ||
      within(code, 0xFF01, 0xFF20) || within(code, 0xFF3B, 0xFF40) ||
      within(code, 0xFF5B, 0xFF60) || within(code, 0xFFE0, 0xFFEF)) {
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

// What a character costs that the texts the table was learned from did not
// hold (or held once), by its kind: a guess a little beyond the rarest seen.
// A kanji by its place in code page 932: level 1 of JIS X 0208 holds the
// common ones, level 2 the rarer, the extensions and Unicode beyond them
// rarer still.
int unseenCost(char32_t code, Kind kind) {
  switch (kind) {
    case odd:
      return 60;
    case latin:
    case greek:
    case cyrillic:
    case mark:
      return 36;
    case separator:
      return 44;  // the symbols real text uses are in the table
    case halfKana:
    case halfPunct:
      return 40;
    case wide: {
      std::string bytes;
      if (!cp932::appendFromUnicode(code, bytes) || bytes.size() != 2) {
        return within(code, 0x3400, 0x4DBF) ? 52 : 48;
      }
      const auto lead = static_cast<unsigned char>(bytes[0]);
      if (lead < 0x98 || (lead == 0x98 && static_cast<unsigned char>(bytes[1]) < 0x9F)) {
        return 34;
      }
      return lead < 0xEB ? 40 : 44;
    }
    default:
      return 48;
  }
}

int costOf(char32_t code, Kind kind) {
  const Frequency* end = std::end(frequencies);
  const Frequency* found =
      std::lower_bound(std::begin(frequencies), end, code,
                       [](const Frequency& entry, char32_t wanted) { return entry.code < wanted; });
  return found != end && found->code == code ? found->cost : unseenCost(code, kind);
}

// What it costs that two letters of these kinds stand side by side in one
// word.
int mixCost(Kind before, Kind after, bool asciiLetter) {
  if (before == after) return 0;
  if (before > after) std::swap(before, after);
  if (after == mark) return 0;  // a combining mark goes with its letter
  if (before == latin && after == wide && asciiLetter) return 16;  // Tシャツ, x軸
  if (before == halfKana && after == halfPunct) return 0;          // ﾃﾞｰﾀ･ｾｯﾄ
  if (before == wide && after == halfPunct) return 16;
  if (before == wide && after == halfKana) return 24;
  return 40;
}

// A word of a single letter beyond ASCII in an alphabet (é, ż, о alone) is
// rare in real text, where it is mostly the reading of two half-width
// katakana as one letter.
constexpr int singleLetterCost = 18;
// So is a word of one letter repeated (öö, дд), the reading of half-width
// katakana said twice (ﾃｶﾃｶ, ﾐｴﾐｴ).
constexpr int repeatedLetterCost = 40;
constexpr int leadingMarkCost = 40;  // a combining mark with no letter before it
// A character of three bytes or more directly followed by an ASCII byte
// of 0x40-0x7E: the shape of code page 932 text read as UTF-8, where such a
// byte is the second byte of a double-byte character (闕如 as 荔@).
constexpr int trailShapeCost = 24;

// The cost of one reading of a text, fed a character at a time.
class Weighing {
 public:
  explicit Weighing(TextEncoding reading) : utf8_(reading == TextEncoding::utf8) {}

  void add(char32_t code) {
    const Kind kind = kindOf(code);
    if (code >= 0x80) cost_ += costOf(code, kind);
    if (utf8_ && within(code, 0x40, 0x7E) && lastWide_) cost_ += trailShapeCost;
    lastWide_ = code >= 0x800;
    if (kind == separator) {
      endWord();
      return;
    }
    if (kind == mark && letters_ == 0) cost_ += leadingMarkCost;
    if (letters_ > 0) cost_ += mixCost(last_, kind, code < 0x80 || lastAscii_);
    ++letters_;
    if (code >= 0x80 && kind != mark) ++beyondAscii_;
    if (kind == mark) return;
    if (letters_ == 1) first_ = code;
    if (code != first_) repeated_ = false;
    last_ = kind;
    lastAscii_ = code < 0x80;
    if (code < 0x80) asciiLetters_ = true;
    if (kind != wide && kind != halfKana && kind != halfPunct) alphabet_ = true;
  }

  int cost() {
    endWord();
    return cost_;
  }

 private:
  void endWord() {
    if (beyondAscii_ >= 1 && !asciiLetters_ && alphabet_) {
      if (beyondAscii_ == 1 && letters_ <= 2) cost_ += singleLetterCost;
      if (letters_ >= 2 && repeated_) cost_ += repeatedLetterCost;
    }
    letters_ = beyondAscii_ = 0;
    asciiLetters_ = alphabet_ = lastAscii_ = false;
    repeated_ = true;
    last_ = separator;
  }

  bool utf8_;
  int cost_ = 0;
  unsigned letters_ = 0;
  unsigned beyondAscii_ = 0;
  bool asciiLetters_ = false;
  bool alphabet_ = false;
  bool lastAscii_ = false;
  bool lastWide_ = false;
  bool repeated_ = true;  // every letter of the word is its first
  char32_t first_ = 0;
  Kind last_ = separator;
};

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

// Where the UTF-8 reading of `text` stops (its size when all of it reads),
// and the length of the bytes there that do not.
std::pair<std::size_t, std::size_t> utf8Stop(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8::charLength(text, at);
    if (length == 0) break;
    at += length;
  }
  if (at == text.size()) return {at, 0};
  // The lead byte and the continuation bytes that follow it.
  std::size_t length = 1;
  while (length < 4 && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80 &&
         static_cast<unsigned char>(text[at]) >= 0xC0) {
    ++length;
  }
  return {at, length};
}

std::pair<std::size_t, std::size_t> cp932Stop(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = cp932::charLength(text, at);
    if (!cp932::toUnicode(text.substr(at, length))) {
      // A lead byte before a byte that can follow no lead byte is named alone.
      const auto trail = length == 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
      if (length == 2 && (trail < 0x40 || trail == 0x7F || trail > 0xFC)) length = 1;
      return {at, length};
    }
    at += length;
  }
  return {text.size(), 0};
}

SyntaxJudgement notText(std::pair<std::size_t, std::size_t> stop, std::size_t offset = 0) {
  SyntaxJudgement judgement;
  judgement.verdict = SyntaxJudgement::Verdict::notText;
  judgement.at = stop.first + offset;
  judgement.length = stop.second;
  return judgement;
}

SyntaxJudgement decided(TextEncoding encoding, std::size_t markLength = 0) {
  SyntaxJudgement judgement;
  judgement.encoding = encoding;
  judgement.markLength = markLength;
  return judgement;
}

}  // namespace

namespace {

// The balance of one stretch of text.
int stretchBalance(std::string_view text) {
  Weighing asCp932(TextEncoding::cp932);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    asCp932.add(cp932::toUnicode(text.substr(at, length)).value_or(0xFFFD));
    at += length;
  }
  Weighing asUtf8(TextEncoding::utf8);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8::charLength(text, at);
    asUtf8.add(length == 0 ? 0xFFFD : utf8::decode(text, at, length));
    at += length == 0 ? 1 : length;
  }
  return asCp932.cost() - asUtf8.cost();
}

}  // namespace

int readingBalance(std::string_view text) {
  // Bytes below 0x40 (blanks, digits, most punctuation) are no part of a
  // character of more bytes in either reading, so the stretches between
  // them read alone. What a stretch cannot tell by itself adds nothing:
  // many words that read as well both ways (θ θ, or ﾎｸ ﾎｸ) are no more
  // evidence than one.
  int balance = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x40) continue;
    if (at > start) {
      const int stretch = stretchBalance(text.substr(start, at - start));
      if (stretch >= syntaxMargin || stretch <= -syntaxMargin) balance += stretch;
    }
    start = at + 1;
  }
  return balance;
}

SyntaxJudgement judgeSyntax(std::string_view text, std::optional<TextEncoding> chosen) {
  const bool marked = text.substr(0, byteOrderMark.size()) == byteOrderMark;
  if (chosen == TextEncoding::cp932) {
    const auto stop = cp932Stop(text);
    return stop.first == text.size() ? decided(TextEncoding::cp932) : notText(stop);
  }
  if (chosen == TextEncoding::utf8 || marked) {
    const std::size_t markLength = marked ? byteOrderMark.size() : 0;
    const auto stop = utf8Stop(text.substr(markLength));
    return stop.second == 0 ? decided(TextEncoding::utf8, markLength) : notText(stop, markLength);
  }
  const auto utf8 = utf8Stop(text);
  const auto cp932 = cp932Stop(text);
  if (utf8.second != 0 && cp932.second != 0) {
    return notText(utf8.first > cp932.first ? utf8 : cp932);
  }
  if (cp932.second != 0) return decided(TextEncoding::utf8);
  if (utf8.second != 0 || !utf8::isBeyondAscii(text)) return decided(TextEncoding::cp932);
  const int balance = readingBalance(text);
  if (balance >= syntaxMargin) return decided(TextEncoding::utf8);
  if (balance <= -syntaxMargin) return decided(TextEncoding::cp932);
  SyntaxJudgement judgement;
  judgement.verdict = SyntaxJudgement::Verdict::undecided;
  while (judgement.at < text.size() && static_cast<unsigned char>(text[judgement.at]) < 0x80) {
    ++judgement.at;
  }
  return judgement;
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
