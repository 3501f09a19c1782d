#include "script/quote_doubling.h"

#include "text/machine_words.h"

namespace cmdwrap {

char* doubleQuotesByWords(const char*& in, const char* end, char* out) {
  using namespace machine_words;
  // A word without a quote is one load and one store; with quotes, each is
  // one store of the bytes up to it and one of the quote that doubles it.
  // Two words ahead, so that loading the rest of a word stays inside the line.
  while (end - in >= static_cast<std::ptrdiff_t>(2 * wordBytes)) {
    const Word word = load(in);
    if ((bytesEqual(word, '\r') | bytesEqual(word, '\n')) != 0) break;
    Word quotes = bytesEqual(word, '"');
    std::size_t start = 0;
    while (quotes != 0) {
      const std::size_t at = firstMarked(quotes);
      store(out, load(in + start));  // bytes start to at; later stores overwrite the rest
      out[at - start + 1] = '"';
      out += at - start + 2;
      start = at + 1;
      quotes &= quotes - 1;
    }
    store(out, load(in + start));
    out += wordBytes - start;
    in += wordBytes;
  }
  for (; in < end && *in != '\r' && *in != '\n'; ++in) {
    *out++ = *in;
    if (*in == '"') *out++ = '"';
  }
  return out;
}

}  // namespace cmdwrap
