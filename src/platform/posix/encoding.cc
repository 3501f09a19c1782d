/*
 * Converts text between UTF-8 and code page 932 through two iconv handles per thread, one for each
 * direction, made at first use. The plain conversions take a whole string and fail as a whole. The
 * exact and marking ones also convert the result back and compare, so that a character iconv would
 * silently replace counts as a problem. The display conversion goes character by character, so
 * that one bad character does not spoil the rest.
 */
#include "platform/posix/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace cmdwrap::posix {
namespace {

// Owns one iconv handle; copying is off because two owners would close it twice. The handle keeps
// state between calls, so one object must not serve two threads at once.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not null. Throwing here means the destructor does not run,
    // so the invalid handle is never passed to iconv_close.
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
    // Puts the handle back in its initial state, since an earlier call may have stopped in the
    // middle of a text.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    // The extra 16 bytes keep the buffer from being tiny for short texts. Should it still fill up,
    // iconv reports E2BIG, which is no failure: the output so far is appended and the loop goes on
    // with the buffer empty again.
    std::vector<char> buffer(text.size() * 4 + 16);
    while (inLeft > 0) {
      char* outPtr = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer.data(), outPtr - buffer.data());
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // iconv leaves its input pointer at the sequence it could not convert: 10 bytes of text
        // with 7 left give offset 3. What came before it is already in out, so callers must drop
        // out on failure.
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

std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    char number[8];
    std::snprintf(number, sizeof number, "%s0x%02X", out.empty() ? "" : " ", byte);
    out += number;
  }
  return out;
}

// Needs exactly one valid UTF-8 character, not empty. The mask strips the length bits from the
// lead byte: for C3 A9 it is 0x1F, which leaves 3, and (3 << 6) | 0x29 gives U+00E9.
std::string codePoint(std::string_view utf8Char) {
  const auto lead = static_cast<unsigned char>(utf8Char[0]);
  const std::size_t length = utf8Char.size();
  unsigned long code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(utf8Char[i]) & 0x3F);
  }
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", code);
  return number;
}

// The bytes at `at` that are not UTF-8, taken as one piece: a lead byte with
// the continuation bytes its form would have had, else the one byte.
std::size_t invalidLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t wanted = lead >= 0xC0 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF8 ? 4
                                                           : 1;
  // Starts at 1, so a caller that steps by the result always moves on. For E3 81 41 the form wants
  // 3 bytes, but 41 is no continuation byte, so the piece is 2 long.
  std::size_t length = 1;
  while (length < wanted && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

std::string notUtf8(std::string_view bytes) {
  return (bytes.size() == 1 ? "the byte " : "the bytes ") + hexBytes(bytes) +
         (bytes.size() == 1 ? ", which is not UTF-8" : ", which are not UTF-8");
}

// How the character `utf8Char` fares in code page 932: its bytes there when
// it comes back unchanged, else nullopt with `problem` set.
std::optional<std::string> exactChar(std::string_view utf8Char, std::string& problem) {
  std::string out;
  std::size_t failedAt = 0;
  // A conversion that succeeds but yields nothing counts as a failure too, or the character would
  // vanish unnoticed.
  if (!toCp932().convert(utf8Char, out, failedAt) || out.empty()) {
    problem = "the character " + codePoint(utf8Char) + ", which code page 932 cannot hold";
    return std::nullopt;
  }
  std::string back;
  if (!fromCp932().convert(out, back, failedAt) || back != utf8Char) {
    // codePoint takes a single character, so a way back that gave nothing, or more than one
    // character, is described only as "another".
    problem = "the character " + codePoint(utf8Char) + ", which code page 932 turns into " +
              (back.empty() || utf8::charLength(back, 0) != back.size() ? std::string("another")
                                                                      : codePoint(back));
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> utf8ToCp932(std::string_view text, std::string* badChar) {
  std::string out;
  std::size_t failedAt = 0;
  if (toCp932().convert(text, out, failedAt)) return out;
  if (badChar) {
    // A length of 0 means the bytes at failedAt are not UTF-8; otherwise they form a valid
    // character that has no counterpart.
    const std::size_t length = utf8::charLength(text, failedAt);
    *badChar = length == 0 ? notUtf8(text.substr(failedAt, invalidLength(text, failedAt)))
                           : "the character " + codePoint(text.substr(failedAt, length));
  }
  return std::nullopt;
}

std::optional<std::string> utf8ToCp932Exact(std::string_view text, std::string* problem) {
  // The whole text at once first; only a text that does not come back is
  // walked character by character to name the culprit.
  if (utf8::isValid(text)) {
    std::string out, back;
    std::size_t failedAt = 0;
    if (toCp932().convert(text, out, failedAt) && fromCp932().convert(out, back, failedAt) &&
        back == text) {
      return out;
    }
  }
  std::vector<std::string> problems;
  // Run only for its list of problems; the marked text is discarded. The first entry belongs to
  // the first bad character because the walk goes from left to right.
  utf8ToCp932Marking(text, cp932::unconvertibleMark, problems);
  if (problem && !problems.empty()) *problem = problems.front();
  return std::nullopt;
}

std::string utf8ToCp932Marking(std::string_view text, char mark,
                               std::vector<std::string>& problems) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8::charLength(text, at);
    if (length == 0) {
      const std::size_t bad = invalidLength(text, at);
      problems.push_back(notUtf8(text.substr(at, bad)));
      // One mark stands for the whole invalid piece, however many bytes it has, and matches the
      // one entry added to problems.
      out += mark;
      at += bad;
      continue;
    }
    std::string problem;
    const auto converted = exactChar(text.substr(at, length), problem);
    // A character that converts to the mark itself is reported as well, since in the result it
    // could not be told from a replacement. It sets problem although the conversion succeeded,
    // which is why the test below looks at both.
    if (converted && *converted == std::string(1, mark)) {
      problem = "the character " + codePoint(text.substr(at, length)) +
                ", which stands for a character code page 932 cannot hold";
    }
    if (converted && problem.empty()) {
      out += *converted;
    } else {
      problems.push_back(problem);
      out += mark;
    }
    at += length;
  }
  return out;
}

std::optional<std::string> cp932ToUtf8(std::string_view text) {
  std::string out;
  std::size_t failedAt = 0;
  if (fromCp932().convert(text, out, failedAt)) return out;
  // The part converted before the failure is dropped; the caller gets the whole text or nothing.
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
    // Control bytes are tested first because iconv would convert them without complaint, and they
    // would then reach the display.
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
