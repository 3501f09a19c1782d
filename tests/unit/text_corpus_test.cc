// The judging of a syntax file's encoding on real words: for every language
// and every shape of file (one word in TITLE, three labels in VALUE LABELS,
// a comment of twenty words), 1,000 files of words drawn evenly from a
// Debian word list or dictionary with a fixed seed, counting only words
// with a byte beyond ASCII, in each encoding the language is written in.
// A file is exact when its text reaches the clipboard as written, wrong when
// other characters would, refused when the rule cannot tell. Prints the
// table (doc/text.md holds it); wrong must be 0 everywhere, refused at most
// 1% of one-word files and none from three words on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cp932_unicode.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"
#include "support/encoding_rows.h"
#include "support/word_corpus.h"

namespace cmdwrap {
namespace {

namespace fs = std::filesystem;
using corpus::lines;
using corpus::readFile;

bool beyondAscii(const std::string& word) {
  for (const char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// A word as a file can hold it in a title or a label: no quotes, no blanks.
bool usable(const std::string& word) {
  return !word.empty() && word.find_first_of("\"' \t*.") == std::string::npos &&
         utf8::isValid(word) && beyondAscii(word);
}

std::vector<std::string> wordList(const std::string& path, bool latin1) {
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
std::vector<std::string> hunspell(const std::string& name) {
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

std::optional<std::string> eucJpToUtf8(std::string_view text) {
  const auto cp932 = corpus::eucJpToCp932(text);
  return cp932 ? cp932ToUtf8(*cp932) : std::nullopt;
}

// The surface forms of the morphological dictionary's entries.
std::vector<std::string> ipadic() {
  std::vector<std::string> words;
  const fs::path folder = "/usr/share/mecab/dic/ipadic";
  std::error_code error;
  std::set<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".csv") files.insert(entry.path());
  }
  for (const fs::path& file : files) {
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
std::vector<std::string> skk() {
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
std::vector<std::string> katakana(const std::vector<std::string>& japanese) {
  std::vector<std::string> words;
  for (const std::string& word : japanese) {
    if (corpus::halfWidthWord(word)) words.push_back(word);
  }
  return words;
}

std::vector<std::string> halfWidth(const std::vector<std::string>& katakanaWords) {
  std::vector<std::string> words;
  for (const std::string& word : katakanaWords) words.push_back(*corpus::halfWidthWord(word));
  return words;
}

// Words whose code page 932 bytes are UTF-8 too.
std::vector<std::string> alsoUtf8(const std::vector<std::string>& words) {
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

std::size_t wordsOf(Shape shape) {
  return shape == Shape::title ? 1 : shape == Shape::labels ? 3 : 20;
}

std::string fileOf(Shape shape, const std::vector<std::string>& words) {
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

struct Count {
  std::size_t words = 0;  // drawn from
  unsigned exact = 0, wrong = 0, refused = 0;
  std::string wrongWords, refusedWords;  // the first few of each

};

constexpr unsigned filesPerRow = 1000;

// `words` are UTF-8; the files hold them in `encoding`, which for code page
// 932 are the words it can hold.
Count judgeRow(const std::vector<std::string>& all, TextEncoding encoding, Shape shape) {
  std::vector<std::string> words;
  for (const std::string& word : all) {
    if (encoding == TextEncoding::utf8 || utf8ToCp932Exact(word)) words.push_back(word);
  }
  Count count;
  count.words = words.size();
  Draw draw;
  std::vector<std::string> chosen(wordsOf(shape));
  for (unsigned file = 0; file < filesPerRow; ++file) {
    for (std::string& word : chosen) word = words[draw.below(words.size())];
    const std::string text = fileOf(shape, chosen);
    const std::string bytes =
        encoding == TextEncoding::utf8 ? text : utf8ToCp932Exact(text).value_or("");
    const SyntaxJudgement judgement = judgeSyntax(bytes);
    if (judgement.verdict == SyntaxJudgement::Verdict::undecided) {
      if (count.refused++ < 8) count.refusedWords += " " + chosen[0];
    } else if (judgement.verdict == SyntaxJudgement::Verdict::decided &&
               testing::clipboardText(bytes, judgement.encoding) == text) {
      ++count.exact;
    } else if (count.wrong++ < 8) {
      count.wrongWords += " " + chosen[0];
    }
  }
  return count;
}

struct Source {
  const char* language;
  std::vector<std::string> words;  // UTF-8
  std::vector<TextEncoding> encodings;
  bool bars = true;  // whether the refusal bars hold for it
};

TEST(TextCorpus, RealWordsReachTheClipboardAsWrittenOrAreRefused) {
  const auto utf8Only = std::vector{TextEncoding::utf8};
  const auto both = std::vector{TextEncoding::utf8, TextEncoding::cp932};
  const auto cp932Only = std::vector{TextEncoding::cp932};
  std::vector<std::string> missing;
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

  std::printf("| words | file | shape | drawn from | files | exact | wrong | refused |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|---:|\n");
  const char* shapes[] = {"1 word", "3 labels", "20 words"};
  for (const Source& source : sources) {
    for (const TextEncoding encoding : source.encodings) {
      for (const Shape shape : {Shape::title, Shape::labels, Shape::comment}) {
        const Count count = judgeRow(source.words, encoding, shape);
        std::printf("| %s | %s | %s | %zu | %u | %u | %u | %u |\n", source.language,
                    encoding == TextEncoding::utf8 ? "UTF-8" : "cp932",
                    shapes[static_cast<int>(shape)], count.words, filesPerRow, count.exact,
                    count.wrong,
                    count.refused);
        const std::string row = std::string(source.language) + ", " +
                                (encoding == TextEncoding::utf8 ? "UTF-8" : "cp932") + ", " +
                                shapes[static_cast<int>(shape)];
        EXPECT_EQ(count.wrong, 0u) << row << ", for example:" << count.wrongWords;
        if (!source.bars) {
          if (count.refused != 0) std::printf("  refused, for example:%s\n", count.refusedWords.c_str());
          continue;
        }
        EXPECT_LE(count.refused, shape == Shape::title ? filesPerRow / 100 : 0u)
            << row << ", for example:" << count.refusedWords;
      }
    }
  }
  std::fflush(stdout);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& package : missing) list += " " + package;
    GTEST_SKIP() << "some word lists are not installed (tools/test.sh installs them):" << list;
  }
}

}  // namespace
}  // namespace cmdwrap
