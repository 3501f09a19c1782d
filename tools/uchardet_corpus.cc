// Measures two encoding detectors, uchardet and ICU's, on the corpus the
// tests judge cmdwrap's own rule on (tests/support/word_corpus.h): the same
// files, the same table. tools/uchardet-corpus.sh builds and runs it. A file
// counts as exact when the detector names its encoding (UTF-8, or Shift_JIS
// for code page 932), as wrong when it names the other of the two, as
// another when it names a third encoding (which cmdwrap could only refuse),
// as none when it names nothing.
#include <uchardet/uchardet.h>
#include <unicode/ucsdet.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "text/cp932_unicode.h"
#include "support/word_corpus.h"

using namespace cmdwrap;
using namespace cmdwrap::corpus;

int main() {
  std::vector<std::string> missing;
  const std::vector<Source> sources = corpusSources(missing);
  for (const std::string& package : missing) std::printf("not installed: %s\n", package.c_str());
  std::printf(
      "| words | file | shape | files | uchardet: exact | wrong | another | none | "
      "ICU: exact | wrong | another | none |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* icu = ucsdet_open(&status);
  const char* shapes[] = {"1 word", "3 labels", "20 words"};
  uchardet_t detector = uchardet_new();
  for (const Source& source : sources) {
    for (const TextEncoding encoding : source.encodings) {
      std::vector<std::string> words;
      for (const std::string& word : source.words) {
        if (encoding == TextEncoding::utf8 || utf8ToCp932Exact(word)) words.push_back(word);
      }
      for (const Shape shape : {Shape::title, Shape::labels, Shape::comment}) {
        Draw draw;
        unsigned counts[2][4] = {};  // per detector: exact, wrong, another, none
        std::vector<std::string> chosen(wordsOf(shape));
        for (unsigned file = 0; file < 1000; ++file) {
          for (std::string& word : chosen) word = words[draw.below(words.size())];
          const std::string text = fileOf(shape, chosen);
          const std::string bytes =
              encoding == TextEncoding::utf8 ? text : utf8ToCp932Exact(text).value_or("");
          uchardet_reset(detector);
          uchardet_handle_data(detector, bytes.data(), bytes.size());
          uchardet_data_end(detector);
          std::string names[2] = {uchardet_get_charset(detector), ""};
          status = U_ZERO_ERROR;
          ucsdet_setText(icu, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
          if (const UCharsetMatch* match = ucsdet_detect(icu, &status);
              match && U_SUCCESS(status)) {
            names[1] = ucsdet_getName(match, &status);
          }
          for (int k = 0; k < 2; ++k) {
            std::string name;
            for (const char c : names[k]) name += static_cast<char>(std::toupper(c));
            const bool utf8 = name == "UTF-8";
            const bool sjis = name == "SHIFT_JIS" || name == "CP932" || name == "WINDOWS-31J";
            const bool right = encoding == TextEncoding::utf8 ? utf8 : sjis;
            ++counts[k][right ? 0 : utf8 || sjis ? 1 : name.empty() ? 3 : 2];
          }
        }
        std::printf("| %s | %s | %s | 1000 | %u | %u | %u | %u | %u | %u | %u | %u |\n",
                    source.language, encoding == TextEncoding::utf8 ? "UTF-8" : "cp932",
                    shapes[static_cast<int>(shape)], counts[0][0], counts[0][1], counts[0][2],
                    counts[0][3], counts[1][0], counts[1][1], counts[1][2], counts[1][3]);
      }
    }
  }
  uchardet_delete(detector);
  ucsdet_close(icu);
  return 0;
}
