#include "script/quote_doubling.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace cmdwrap {
namespace {

// The byte order decides which bit of a mask is the first byte.
static_assert(std::endian::native == std::endian::little, "the word scans assume little-endian");
using Word = std::uint64_t;
constexpr std::size_t wordBytes = sizeof(Word);

Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, wordBytes);
  return word;
}

void store(char* at, Word word) { std::memcpy(at, &word, wordBytes); }

constexpr Word everyByte(unsigned char byte) { return 0x0101010101010101ULL * byte; }

// The top bit of each byte of `word` that equals `byte`, and nothing else. No
// carry crosses a byte, so that every match is found, not only the first.
Word bytesEqual(Word word, unsigned char byte) {
  constexpr Word low7 = everyByte(0x7f);
  const Word x = word ^ everyByte(byte);
  return ~(((x & low7) + low7) | x | low7);
}

}  // namespace

char* doubleQuotesByWords(const char*& in, const char* end, char* out) {
  // A word without a quote is one load and one store; with quotes, each is
  // one store of the bytes up to it and one of the quote that doubles it.
  // Two words ahead, so that loading the rest of a word stays inside the line.
  while (end - in >= static_cast<std::ptrdiff_t>(2 * wordBytes)) {
    const Word word = load(in);
    if ((bytesEqual(word, '\r') | bytesEqual(word, '\n')) != 0) break;
    Word quotes = bytesEqual(word, '"');
    std::size_t start = 0;
    while (quotes != 0) {
      const std::size_t at = static_cast<std::size_t>(std::countr_zero(quotes)) / 8;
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
