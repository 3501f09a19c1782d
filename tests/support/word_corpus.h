// Words of real languages from the word lists and dictionaries that Debian
// packages, as UTF-8: the one-word-a-line lists (wngerman, wfrench, ...),
// hunspell's .dic files, the Japanese morphological dictionary's CSV files
// (mecab-ipadic, EUC-JP) and the kana-kanji dictionary (skkdic, EUC-JP).
// The test files drawn from them, and what turns full-width katakana into
// the half-width katakana of code page 932 (ガ into ｶﾞ), which
// tools/text_frequencies.cc uses as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/cp932_unicode.h"
#include "text/text_encoding.h"
#include "text/utf8.h"

namespace cmdwrap::corpus {

// The code points of UTF-8 `text`; nullopt when it is not UTF-8.
inline std::optional<std::u32string> codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[at + k]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (byte & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    out += code;
    at += length;
  }
  return out;
}

inline std::string utf8Of(std::u32string_view codes) {
  std::string out;
  for (const char32_t code : codes) utf8::append(out, code);
  return out;
}

// Full-width katakana (and the long-vowel mark, the middle dot and the
// Japanese full stop, comma and brackets) as half-width katakana; nullopt
// for a character half-width katakana cannot write.
inline std::optional<std::u32string> halfWidth(char32_t code) {
  // U+30A1 to U+30F4, each as its half-width base and a voicing mark
  // (0: none, 1: U+FF9E, 2: U+FF9F).
  static constexpr char32_t base[] = {
      0xFF67, 0xFF71, 0xFF68, 0xFF72, 0xFF69, 0xFF73, 0xFF6A, 0xFF74, 0xFF6B, 0xFF75,  // ァ-オ
      0xFF76, 0xFF76, 0xFF77, 0xFF77, 0xFF78, 0xFF78, 0xFF79, 0xFF79, 0xFF7A, 0xFF7A,  // カ-ゴ
      0xFF7B, 0xFF7B, 0xFF7C, 0xFF7C, 0xFF7D, 0xFF7D, 0xFF7E, 0xFF7E, 0xFF7F, 0xFF7F,  // サ-ゾ
      0xFF80, 0xFF80, 0xFF81, 0xFF81, 0xFF6F, 0xFF82, 0xFF82, 0xFF83, 0xFF83, 0xFF84,  // タ-ト
      0xFF84, 0xFF85, 0xFF86, 0xFF87, 0xFF88, 0xFF89, 0xFF8A, 0xFF8A, 0xFF8A, 0xFF8B,  // ド-ヒ
      0xFF8B, 0xFF8B, 0xFF8C, 0xFF8C, 0xFF8C, 0xFF8D, 0xFF8D, 0xFF8D, 0xFF8E, 0xFF8E,  // ビ-ボ
      0xFF8E, 0xFF8F, 0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF6C, 0xFF94, 0xFF6D, 0xFF95,  // ポ-ユ
      0xFF6E, 0xFF96, 0xFF97, 0xFF98, 0xFF99, 0xFF9A, 0xFF9B, 0,      0xFF9C, 0,       // ョ-ヰ
      0,      0xFF66, 0xFF9D, 0xFF73,                                                  // ヱ-ヴ
  };
  static constexpr unsigned char mark[] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ァ-オ
      0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  // カ-ゴ
      0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  // サ-ゾ
      0, 1, 0, 1, 0, 0, 1, 0, 1, 0,  // タ-ト
      1, 0, 0, 0, 0, 0, 0, 1, 2, 0,  // ド-ヒ
      1, 2, 0, 1, 2, 0, 1, 2, 0, 1,  // ビ-ボ
      2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ポ-ユ
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ョ-ヰ
      0, 0, 0, 1,                    // ヱ-ヴ
  };
  switch (code) {
    case 0x30FC:
      return std::u32string(1, 0xFF70);  // ー
    case 0x30FB:
      return std::u32string(1, 0xFF65);  // ・
    case 0x3002:
      return std::u32string(1, 0xFF61);  // 。
    case 0x300C:
      return std::u32string(1, 0xFF62);  // 「
    case 0x300D:
      return std::u32string(1, 0xFF63);  // 」
    case 0x3001:
      return std::u32string(1, 0xFF64);  // 、
    default:
      break;
  }
  if (code < 0x30A1 || code > 0x30F4 || base[code - 0x30A1] == 0) return std::nullopt;
  std::u32string out(1, base[code - 0x30A1]);
  if (mark[code - 0x30A1] != 0) out += mark[code - 0x30A1] == 1 ? 0xFF9E : 0xFF9F;
  return out;
}

// A katakana word in half-width katakana, or nullopt.
inline std::optional<std::string> halfWidthWord(std::string_view utf8) {
  const auto codes = codePoints(utf8);
  if (!codes) return std::nullopt;
  std::u32string out;
  for (const char32_t code : *codes) {
    const auto half = halfWidth(code);
    if (!half) return std::nullopt;
    out += *half;
  }
  return utf8Of(out);
}

inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// EUC-JP (JIS X 0208 and half-width katakana; JIS X 0212 is left out) as
// code page 932 bytes, by the arithmetic that relates the two; nullopt for
// what it cannot carry.
inline std::optional<std::string> eucJpToCp932(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      continue;
    }
    if (at + 1 >= text.size()) return std::nullopt;
    const auto second = static_cast<unsigned char>(text[++at]);
    if (byte == 0x8E) {
      out += static_cast<char>(second);
      continue;
    }
    if (byte < 0xA1 || byte > 0xFE || second < 0xA1 || second > 0xFE) return std::nullopt;
    const unsigned row = byte - 0xA1;  // 0-based JIS row and cell
    const unsigned cell = second - 0xA1;
    const unsigned lead = row / 2 + (row < 62 ? 0x81 : 0xC1);
    unsigned trail = row % 2 == 0 ? cell + 0x40 : cell + 0x9F;
    if (row % 2 == 0 && trail >= 0x7F) ++trail;
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
  }
  return out;
}

// The lines of a file, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// ISO 8859-1 or ISO 8859-7 as UTF-8 (the letters; nullopt for a byte of
// 8859-7 that is no letter).
inline std::optional<std::string> singleByteToUtf8(std::string_view text, bool greek) {
  std::u32string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || !greek) {
      out += byte;
    } else if (byte >= 0xB6 && byte != 0xB7 && byte != 0xBB && byte != 0xBD && byte != 0xD2 &&
               byte != 0xFF) {
      out += byte + 0x2D0;
    } else {
      return std::nullopt;
    }
  }
  return utf8Of(out);
}

// The word lists and dictionaries, read as the tests judge them.

inline bool beyondAscii(const std::string& word) {
  for (const char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// A word as a file can hold it in a title or a label: no quotes, no blanks.
inline bool usable(const std::string& word) {
  return !word.empty() && word.find_first_of("\"' \t*.") == std::string::npos &&
         utf8::isValid(word) && beyondAscii(word);
}

inline std::vector<std::string> wordList(const std::string& path, bool latin1) {
  std::vector<std::string> words;
  const auto text = readFile(path);
  if (!text) return words;
  for (const std::string& line : lines(*text)) {
    const auto word = latin1 ? corpus::singleByteToUtf8(line, false) : std::optional(line);
    if (word && usable(*word)) words.push_back(*word);
  }
  return words;
}

// The stems of a hunspell dictionary, in the encoding its .aff file names.
inline std::vector<std::string> hunspell(const std::string& name) {
  std::vector<std::string> words;
  const auto affix = readFile("/usr/share/hunspell/" + name + ".aff");
  const auto text = readFile("/usr/share/hunspell/" + name + ".dic");
  if (!affix || !text) return words;
  const bool greek = affix->find("SET ISO8859-7") != std::string::npos;
  if (!greek && affix->find("SET UTF-8") == std::string::npos) return words;
  bool first = true;
  for (const std::string& line : lines(*text)) {
    if (std::exchange(first, false)) continue;  // the count
    const std::string stem = line.substr(0, line.find_first_of("/\t "));
    const auto word = greek ? corpus::singleByteToUtf8(stem, true) : std::optional(stem);
    if (word && usable(*word)) words.push_back(*word);
  }
  return words;
}

inline std::optional<std::string> eucJpToUtf8(std::string_view text) {
  const auto cp932 = corpus::eucJpToCp932(text);
  return cp932 ? cp932ToUtf8(*cp932) : std::nullopt;
}

// The surface forms of the morphological dictionary's entries.
inline std::vector<std::string> ipadic() {
  std::vector<std::string> words;
  const std::filesystem::path folder = "/usr/share/mecab/dic/ipadic";
  std::error_code error;
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".csv") files.insert(entry.path());
  }
  for (const std::filesystem::path& file : files) {
    const auto text = readFile(file.string());
    if (!text) continue;
    for (const std::string& line : lines(*text)) {
      const auto word = eucJpToUtf8(line.substr(0, line.find(',')));
      if (word && usable(*word)) words.push_back(*word);
    }
  }
  return words;
}

// The candidates of the kana-kanji dictionary, without their notes.
inline std::vector<std::string> skk() {
  std::vector<std::string> words;
  const auto text = readFile("/usr/share/skk/SKK-JISYO.L");
  if (!text) return words;
  for (const std::string& line : lines(*text)) {
    if (line.empty() || line[0] == ';') continue;
    std::size_t at = line.find(" /");
    while (at != std::string::npos && at + 2 < line.size()) {
      const std::size_t start = at + 2;
      at = line.find('/', start);
      std::string candidate = line.substr(start, at - start);
      candidate = candidate.substr(0, candidate.find(';'));
      if (candidate.find('(') != std::string::npos) continue;  // a Lisp form
      const auto word = eucJpToUtf8(candidate);
      if (word && usable(*word)) words.push_back(*word);
    }
  }
  return words;
}

// Words of the morphological dictionary that are katakana alone.
inline std::vector<std::string> katakana(const std::vector<std::string>& japanese) {
  std::vector<std::string> words;
  for (const std::string& word : japanese) {
    if (corpus::halfWidthWord(word)) words.push_back(word);
  }
  return words;
}

inline std::vector<std::string> halfWidth(const std::vector<std::string>& katakanaWords) {
  std::vector<std::string> words;
  for (const std::string& word : katakanaWords) words.push_back(*corpus::halfWidthWord(word));
  return words;
}

// Words whose code page 932 bytes are UTF-8 too.
inline std::vector<std::string> alsoUtf8(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words) {
    const auto bytes = utf8ToCp932Exact(word);
    if (bytes && utf8::isValid(*bytes)) out.push_back(word);
  }
  return out;
}

// Drawn evenly with a fixed seed, the same on every system.
class Draw {
 public:
  std::size_t below(std::size_t size) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::size_t>(state_ % size);
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

enum class Shape { title, labels, comment };

inline std::size_t wordsOf(Shape shape) {
  return shape == Shape::title ? 1 : shape == Shape::labels ? 3 : 20;
}

inline std::string fileOf(Shape shape, const std::vector<std::string>& words) {
  std::string body;
  if (shape == Shape::title) {
    body = "TITLE \"" + words[0] + "\".";
  } else if (shape == Shape::labels) {
    body = "VALUE LABELS q1 1 \"" + words[0] + "\" 2 \"" + words[1] + "\" 3 \"" + words[2] + "\".";
  } else {
    body = "*";
    for (const std::string& word : words) body += " " + word;
    body += ".";
  }
  return "GET FILE='survey.sav'.\r\n" + body + "\r\nFREQUENCIES VARIABLES=q1.\r\n";
}

struct Source {
  const char* language;
  std::vector<std::string> words;       // UTF-8
  std::vector<TextEncoding> encodings;  // those it is written in
  bool bars = true;                     // whether the refusal bars hold for it
};

// Every language's words, in the encodings it is written in; the packages
// whose lists are not installed are added to `missing`.
inline std::vector<Source> corpusSources(std::vector<std::string>& missing) {
  const auto utf8Only = std::vector{TextEncoding::utf8};
  const auto both = std::vector{TextEncoding::utf8, TextEncoding::cp932};
  const auto cp932Only = std::vector{TextEncoding::cp932};
  std::vector<Source> sources;
  const auto add = [&](const char* language, std::vector<std::string> words,
                       std::vector<TextEncoding> encodings, const char* package) {
    if (words.empty()) {
      missing.push_back(package);
      return;
    }
    sources.push_back({language, std::move(words), std::move(encodings)});
  };
  add("English", wordList("/usr/share/dict/american-english", false), utf8Only, "wamerican");
  add("German", wordList("/usr/share/dict/ngerman", false), utf8Only, "wngerman");
  add("French", wordList("/usr/share/dict/french", false), utf8Only, "wfrench");
  add("Spanish", wordList("/usr/share/dict/spanish", false), utf8Only, "wspanish");
  add("Italian", wordList("/usr/share/dict/italian", false), utf8Only, "witalian");
  add("Polish", wordList("/usr/share/dict/polish", false), utf8Only, "wpolish");
  add("Danish", wordList("/usr/share/dict/danish", false), utf8Only, "wdanish");
  add("Norwegian", wordList("/usr/share/dict/bokmaal", true), utf8Only, "wnorwegian");
  add("Swedish", hunspell("sv_SE"), utf8Only, "hunspell-sv");
  add("Czech", hunspell("cs_CZ"), utf8Only, "hunspell-cs");
  add("Hungarian", hunspell("hu_HU"), utf8Only, "hunspell-hu");
  add("Vietnamese", hunspell("vi_VN"), utf8Only, "hunspell-vi");
  add("Russian", hunspell("ru_RU"), both, "hunspell-ru");
  add("Bulgarian", hunspell("bg_BG"), both, "hunspell-bg");
  add("Ukrainian", hunspell("uk_UA"), utf8Only, "hunspell-uk");
  add("Greek", hunspell("el_GR"), both, "hunspell-el");
  const std::vector<std::string> japanese = ipadic();
  add("Japanese, morphological dictionary", japanese, both, "mecab-ipadic");
  add("Japanese, kana-kanji dictionary", skk(), both, "skkdic");
  const std::vector<std::string> katakanaWords = katakana(japanese);
  if (!japanese.empty()) {
    add("Japanese, katakana words", katakanaWords, both, "mecab-ipadic");
    add("Japanese, half-width katakana", halfWidth(katakanaWords), cp932Only, "mecab-ipadic");
    std::vector<std::string> either = alsoUtf8(japanese);
    for (const std::string& word : alsoUtf8(halfWidth(katakanaWords))) either.push_back(word);
    sources.push_back(
        {"Japanese whose code page 932 bytes are UTF-8 too", either, cp932Only, false});
  }

  return sources;
}

}  // namespace cmdwrap::corpus
