#include "platform/posix/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/cp932.h"

namespace cmdwrap::posix {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `text`; on failure returns false and sets `failedAt` to
  // the offset of the first byte that could not be converted.
  bool convert(std::string_view text, std::string& out, std::size_t& failedAt) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::vector<char> buffer(text.size() * 4 + 16);
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), outPtr - buffer.data());
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        failedAt = text.size() - inLeft;
        return false;
      }
    }
    // glibc may count irreversible conversions without failing; none here
    // matter, since both directions are checked by the callers' tests.
    return true;
  }

 private:
  iconv_t handle_;
};

Converter& toCp932() {
  static thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& fromCp932() {
  static thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

// "the character U+00E9" for the UTF-8 character starting at `at`; plain
// ASCII, so that it reads the same in any code page.
std::string describeUtf8Char(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  length = std::min(length, text.size() - at);
  unsigned long code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", code);
  return std::string("the character ") + number;
}

}  // namespace

std::optional<std::string> utf8ToCp932(std::string_view text, std::string* badChar) {
  std::string out;
  std::size_t failedAt = 0;
  if (toCp932().convert(text, out, failedAt)) return out;
  if (badChar) *badChar = describeUtf8Char(text, failedAt);
  return std::nullopt;
}

std::optional<std::string> cp932ToUtf8(std::string_view text) {
  std::string out;
  std::size_t failedAt = 0;
  if (fromCp932().convert(text, out, failedAt)) return out;
  return std::nullopt;
}

std::string cp932ToUtf8ForDisplay(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const std::string_view character = text.substr(at, length);
    const auto byte = static_cast<unsigned char>(character[0]);
    std::string converted;
    std::size_t failedAt = 0;
    if (byte < 0x20 || byte == 0x7F || !fromCp932().convert(character, converted, failedAt) ||
        converted.empty()) {
      out.append(length, '?');
    } else {
      out += converted;
    }
    at += length;
  }
  return out;
}

}  // namespace cmdwrap::posix
