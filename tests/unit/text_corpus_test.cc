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

#include "text/cp932_unicode.h"
#include "text/text_encoding.h"
#include "text/utf8.h"
#include "support/encoding_rows.h"
#include "support/word_corpus.h"

namespace cmdwrap {
namespace {

using namespace corpus;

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

TEST(TextCorpus, RealWordsReachTheClipboardAsWrittenOrAreRefused) {
  std::vector<std::string> missing;
  const std::vector<Source> sources = corpusSources(missing);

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
                    count.wrong, count.refused);
        const std::string row = std::string(source.language) + ", " +
                                (encoding == TextEncoding::utf8 ? "UTF-8" : "cp932") + ", " +
                                shapes[static_cast<int>(shape)];
        EXPECT_EQ(count.wrong, 0u) << row << ", for example:" << count.wrongWords;
        if (!source.bars) {
          if (count.refused != 0)
            std::printf("  refused, for example:%s\n", count.refusedWords.c_str());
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
