// The conversions between UTF-8 and code page 932 on any bytes, taken both
// ways. Whatever converts comes back unchanged:
// - UTF-8 that the exact conversion (for names) takes converts back to the
//   same UTF-8; what it refuses is named, in plain ASCII, and marked;
// - code page 932 text that converts to UTF-8 converts back exactly, to the
//   same bytes. The one allowance is code page 932's own duplicates: 398
//   characters have two codes (the NEC-selected IBM extensions of lead bytes
//   0xED and 0xEE, and a few of lead bytes 0x87 and 0xFA), and such a
//   character comes back as the code the code page prefers for it.
// utf8::isValid is also held against a decoder of its own here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/cp932.h"
#include "text/cp932_unicode.h"
#include "text/utf8.h"

namespace {

using cmdwrap::fuzz::byteAt;
using cmdwrap::cp932ToUtf8;
using cmdwrap::utf8ToCp932Exact;

// Strict UTF-8: decodes each character and refuses overlong forms,
// surrogates and code points above U+10FFFF.
bool wellFormed(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned lead = byteAt(text, at);
    std::size_t length = 1;
    unsigned long code = lead;
    unsigned long smallest = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
      } else {
        return false;
      }
    }
    if (at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned byte = byteAt(text, at + k);
      if ((byte & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

bool plainAscii(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (byteAt(text, at) >= 0x80) return false;
  }
  return !text.empty();
}

bool duplicateLead(unsigned char byte) {
  return byte == 0x87 || byte == 0xED || byte == 0xEE || byte == 0xFA;
}

// `back` is `original` but for duplicates spelled with the preferred code.
bool sameCharacters(std::string_view original, std::string_view back) {
  if (original.size() != back.size()) return false;
  for (std::size_t at = 0; at < original.size();) {
    const std::size_t length = cmdwrap::fuzz::charLengthAt(original, at);
    const std::string_view a = original.substr(at, length);
    const std::string_view b = back.substr(at, length);
    if (a != b) {
      if (length != 2 || !duplicateLead(byteAt(a, 0))) return false;
      const auto utf8 = cp932ToUtf8(a);
      if (!utf8 || cp932ToUtf8(b) != utf8 || utf8ToCp932Exact(*utf8) != b) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(cmdwrap::utf8::isValid(bytes) == wellFormed(bytes));

  // The input as UTF-8, the exact way.
  std::string problem;
  const auto exact = utf8ToCp932Exact(bytes, &problem);
  std::vector<std::string> problems;
  const std::string marked =
      cmdwrap::utf8ToCp932Marking(bytes, cmdwrap::cp932::unconvertibleMark, problems);
  if (exact) {
    FUZZ_CHECK(wellFormed(bytes));
    FUZZ_CHECK(cp932ToUtf8(*exact) == bytes);
    FUZZ_CHECK(problems.empty() && marked == *exact);
  } else {
    FUZZ_CHECK(plainAscii(problem));
    FUZZ_CHECK(!problems.empty() && problems.front() == problem);
    for (const std::string& each : problems) FUZZ_CHECK(plainAscii(each));
  }

  // The input as code page 932.
  if (const auto utf8 = cp932ToUtf8(bytes)) {
    FUZZ_CHECK(wellFormed(*utf8));
    const auto back = utf8ToCp932Exact(*utf8);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(sameCharacters(bytes, *back));
  }
  return 0;
}
