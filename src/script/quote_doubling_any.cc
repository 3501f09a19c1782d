// Processors without a faster way double quotes a word at a time.
#include "script/quote_doubling.h"

namespace cmdwrap {

char* doubleQuotes(const char*& in, const char* end, char* out) {
  return doubleQuotesByWords(in, end, out);
}

}  // namespace cmdwrap
