// Writes src/text/text_frequencies.inc to standard output: for every
// character beyond ASCII seen in the texts given, how rare it is, in half
// bits (-2 log2 of its share of its language's letters, the language where
// it is most common). tools/text-frequencies.sh gathers the texts and runs
// it. Arguments: LANGUAGE=FILE, one per language, each file plain UTF-8
// text; for the language "ja" the share is of the characters beyond ASCII,
// and its katakana are also counted as half-width katakana, as if all of it
// were written so ("ja-half").
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "support/word_corpus.h"

namespace {

struct Counts {
  std::map<char32_t, double> each;
  double total = 0;
};

bool asciiLetter(char32_t code) { return (code | 0x20) >= 'a' && (code | 0x20) <= 'z'; }

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, Counts> languages;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    const std::size_t equals = argument.find('=');
    const std::string language = argument.substr(0, equals);
    const auto text = cmdwrap::corpus::readFile(argument.substr(equals + 1));
    if (!text) {
      std::fprintf(stderr, "text_frequencies: cannot read %s\n", argument.c_str());
      return 1;
    }
    Counts& counts = languages[language];
    Counts& half = languages["ja-half"];
    for (const std::string& line : cmdwrap::corpus::lines(*text)) {
      const auto codes = cmdwrap::corpus::codePoints(line);
      if (!codes) continue;  // a line in another encoding
      for (const char32_t code : *codes) {
        if (code < 0x80) {
          if (language != "ja" && asciiLetter(code)) ++counts.total;
          continue;
        }
        ++counts.each[code];
        ++counts.total;
        if (language != "ja") continue;
        if (const auto halfWidth = cmdwrap::corpus::halfWidth(code)) {
          for (const char32_t each : *halfWidth) {
            ++half.each[each];
            ++half.total;
          }
        }
      }
    }
  }
  std::map<char32_t, int> costs;
  for (const auto& [language, counts] : languages) {
    for (const auto& [code, count] : counts.each) {
      if (count < 2) continue;  // one sighting says too little
      const int cost = static_cast<int>(std::lround(-2 * std::log2(count / counts.total)));
      const auto known = costs.find(code);
      if (known == costs.end() || cost < known->second) costs[code] = cost;
    }
  }
  std::printf(
      "// Written by tools/text-frequencies.sh from the translated manual pages of\n"
      "// Debian 12; do not edit. {code point, -2 log2 of its share of its\n"
      "// language's letters}, by code point.\n");
  int column = 0;
  for (const auto& [code, cost] : costs) {
    std::printf("%s{0x%04X, %d},", column == 0 ? "" : " ", static_cast<unsigned>(code),
                cost > 255 ? 255 : cost);
    if (++column == 6) {
      std::printf("\n");
      column = 0;
    }
  }
  if (column != 0) std::printf("\n");
  return 0;
}
