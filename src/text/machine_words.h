// Byte strings eight bytes at a time, for the scans that run at memory
// speed: a word loaded from and stored to any address, and the bytes of a
// word that equal a given byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cmdwrap::machine_words {

// The byte order decides which bit of a mask is the first byte.
static_assert(std::endian::native == std::endian::little, "the word scans assume little-endian");

using Word = std::uint64_t;
constexpr std::size_t wordBytes = sizeof(Word);

inline Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, wordBytes);
  return word;
}

inline void store(char* at, Word word) { std::memcpy(at, &word, wordBytes); }

constexpr Word everyByte(unsigned char byte) { return 0x0101010101010101ULL * byte; }

// The top bit of each byte of `word` that equals `byte`, and nothing else. No
// carry crosses a byte, so that every match is found, not only the first.
constexpr Word bytesEqual(Word word, unsigned char byte) {
  constexpr Word low7 = everyByte(0x7f);
  const Word x = word ^ everyByte(byte);
  return ~(((x & low7) + low7) | x | low7);
}

// The index of the first byte a mask of bytesEqual marks; the mask is not 0.
constexpr std::size_t firstMarked(Word mask) {
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

}  // namespace cmdwrap::machine_words
