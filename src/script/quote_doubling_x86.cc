// x86 processors with SSSE3 (all but the earliest of 64 bits) double the
// quotes of 8 bytes with one table lookup and one shuffle: no branch per
// quote, about three times as fast as a word at a time on a line that has
// a quote every few bytes. Others use the word-at-a-time copy.
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "script/quote_doubling.h"

namespace cmdwrap {
namespace {

// For each set of quote positions among 8 bytes (bit i: byte i is a quote):
// the shuffle that copies the bytes with those doubled, and the bytes it
// gives.
struct Expansion {
  alignas(16) std::array<std::uint8_t, 16> shuffle;
  std::uint8_t size;
};

constexpr std::array<Expansion, 256> expansions = [] {
  std::array<Expansion, 256> table{};
  for (unsigned quotes = 0; quotes < 256; ++quotes) {
    Expansion& e = table[quotes];
    unsigned to = 0;
    for (unsigned from = 0; from < 8; ++from) {
      e.shuffle[to++] = static_cast<std::uint8_t>(from);
      if ((quotes >> from) & 1) e.shuffle[to++] = static_cast<std::uint8_t>(from);
    }
    e.size = static_cast<std::uint8_t>(to);
    while (to < 16) e.shuffle[to++] = 0x80;  // a zero byte, overwritten by the next store
  }
  return table;
}();

__attribute__((target("ssse3"))) char* expandHalf(__m128i bytes, unsigned quotes, char* out) {
  const Expansion& e = expansions[quotes];
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(e.shuffle.data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, shuffle));
  return out + e.size;
}

__attribute__((target("ssse3"))) char* doubleQuotesSsse3(const char*& in, const char* end,
                                                         char* out) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - in >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    if (_mm_movemask_epi8(breaks) != 0) break;  // the bytes up to it go the slow way
    const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
    if (quotes == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += 16;
    } else {
      out = expandHalf(bytes, quotes & 0xff, out);
      out = expandHalf(_mm_srli_si128(bytes, 8), quotes >> 8, out);
    }
    in += 16;
  }
  return doubleQuotesByWords(in, end, out);
}

}  // namespace

char* doubleQuotes(const char*& in, const char* end, char* out) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3 ? doubleQuotesSsse3(in, end, out) : doubleQuotesByWords(in, end, out);
}

}  // namespace cmdwrap
