// The conversions between UTF-8 and code page 932 on any bytes, taken both
// ways. Whatever converts comes back unchanged: UTF-8 that converts to code
// page 932 converts back to the same UTF-8, and code page 932 text that
// converts to UTF-8 converts back to the same bytes. The one allowance is
// code page 932's own duplicates: 398 characters have two codes (the
// NEC-selected IBM extensions in lead bytes 0xED and 0xEE, and a few of
// lead bytes 0x87 and 0xFA), and such a character comes back as the code
// that the code page prefers for it, which converts to the same UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/posix/encoding.h"

namespace {

using cmdwrap::fuzz::byteAt;
using cmdwrap::posix::cp932ToUtf8;
using cmdwrap::posix::utf8ToCp932;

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
      if (!utf8 || cp932ToUtf8(b) != utf8 || utf8ToCp932(*utf8) != b) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::string bad;
  if (const auto cp932 = utf8ToCp932(bytes, &bad)) {
    const auto back = cp932ToUtf8(*cp932);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == bytes);
  } else {
    FUZZ_CHECK(!bad.empty());
  }

  if (const auto utf8 = cp932ToUtf8(bytes)) {
    const auto back = utf8ToCp932(*utf8);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(sameCharacters(bytes, *back));
  }
  return 0;
}
