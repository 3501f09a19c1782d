// What the fuzz targets share: a check that reports the broken property and
// aborts, which libFuzzer records as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace cmdwrap::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::cmdwrap::fuzz::fail(__FILE__, __LINE__, #condition))

// Bytes as the program sees them: unsigned.
inline unsigned char byteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// Code page 932's lead bytes, written out here again rather than taken from
// the code under test.
inline bool isLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The length of the character at `at`: a lead byte with a byte after it
// starts a double-byte character.
inline std::size_t charLengthAt(std::string_view text, std::size_t at) {
  return isLead(byteAt(text, at)) && at + 1 < text.size() ? 2 : 1;
}

// Clipboard text's lines: split at CR LF, a final CR LF gives no empty line.
inline std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  return lines;
}

}  // namespace cmdwrap::fuzz
