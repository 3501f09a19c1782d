#include "text/cp932_unicode.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "text/cp932.h"
#include "text/utf8.h"

namespace cmdwrap::cp932 {
namespace {

struct Lookalike {
  char32_t from;
  char32_t into;
};

#include "text/cp932_table.inc"

constexpr unsigned firstTrail = 0x40;

// The row of a lead byte and the column of a trail byte in doubleByteTable,
// or -1.
int rowOf(unsigned lead) {
  if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(lead - 0x81);
  if (lead >= 0xE0 && lead <= 0xFC) return static_cast<int>(lead - 0xE0 + 31);
  return -1;
}
int columnOf(unsigned trail) {
  if (trail < firstTrail || trail == 0x7F || trail > 0xFC) return -1;
  return static_cast<int>(trail < 0x7F ? trail - firstTrail : trail - firstTrail - 1);
}
unsigned leadOf(int row) { return static_cast<unsigned>(row < 31 ? 0x81 + row : 0xE0 + row - 31); }
unsigned trailOf(int column) {
  return static_cast<unsigned>(column < 0x3F ? firstTrail + column : firstTrail + column + 1);
}

// Of a character's several codes, the code page prefers the one of the
// standard rows, then the NEC row 13 (lead byte 0x87), then the IBM
// extensions (0xFA-0xFC), and last the NEC-selected IBM extensions (0xED,
// 0xEE); iconv and Windows choose so.
int rank(unsigned lead) {
  if (lead == 0xED || lead == 0xEE) return 3;
  if (lead >= 0xFA) return 2;
  return lead == 0x87 ? 1 : 0;
}

// Every BMP character's code: 0 for none, below 0x100 a single byte, else
// lead byte * 256 + trail byte. All of code page 932 lies in the BMP.
using ReverseTable = std::array<std::uint16_t, 0x10000>;

ReverseTable makeReverse() {
  ReverseTable reverse{};
  for (unsigned byte = 1; byte < 0x80; ++byte) reverse[byte] = static_cast<std::uint16_t>(byte);
  for (unsigned byte = 0xA1; byte <= 0xDF; ++byte) {
    reverse[0xFF61 + (byte - 0xA1)] = static_cast<std::uint16_t>(byte);
  }
  for (int row = 0; row < 60; ++row) {
    for (int column = 0; column < 188; ++column) {
      const std::uint16_t code = doubleByteTable[row][column];
      if (code == 0) continue;
      const unsigned lead = leadOf(row);
      std::uint16_t& slot = reverse[code];
      if (slot == 0 || rank(lead) < rank(slot >> 8)) {
        slot = static_cast<std::uint16_t>(lead * 256 + trailOf(column));
      }
    }
  }
  return reverse;
}

const ReverseTable& reverseTable() {
  static const ReverseTable table = makeReverse();
  return table;
}

std::string hexCode(char32_t code) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", static_cast<unsigned long>(code));
  return number;
}

}  // namespace

std::optional<char32_t> toUnicode(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) {
    if (lead < 0x80) return lead;
    if (lead >= 0xA1 && lead <= 0xDF) return 0xFF61 + (lead - 0xA1);
    return std::nullopt;
  }
  const int row = rowOf(lead);
  const int column = columnOf(static_cast<unsigned char>(character[1]));
  if (character.size() != 2 || row < 0 || column < 0) return std::nullopt;
  const char32_t code = doubleByteTable[row][column];
  if (code == 0) return std::nullopt;
  return code;
}

bool appendFromUnicode(char32_t code, std::string& out) {
  if (code == 0) {
    out += '\0';
    return true;
  }
  if (code >= 0x10000) return false;
  const std::uint16_t bytes = reverseTable()[code];
  if (bytes == 0) return false;
  if (bytes >= 0x100) out += static_cast<char>(bytes >> 8);
  out += static_cast<char>(bytes & 0xFF);
  return true;
}

std::string refusal(char32_t code) {
  for (const Lookalike& each : lookalikes) {
    if (each.from == code) {
      return "the character " + hexCode(code) + ", which code page 932 turns into " +
             hexCode(each.into);
    }
  }
  return "the character " + hexCode(code) + ", which code page 932 cannot hold";
}

}  // namespace cmdwrap::cp932

namespace cmdwrap {
namespace {

std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    char number[8];
    std::snprintf(number, sizeof number, "%s0x%02X", out.empty() ? "" : " ", byte);
    out += number;
  }
  return out;
}

// The bytes at `at` that are not UTF-8, taken as one piece: a lead byte with
// the continuation bytes its form would have had, else the one byte.
std::size_t invalidLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t wanted = lead >= 0xC0 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF8 ? 4
                                                           : 1;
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

// Converts UTF-8 `text` character by character; each character that does
// not come back unchanged becomes `mark` and its description is passed to
// `refused`, which returns whether to go on.
template <typename Refused>
bool convertFromUtf8(std::string_view text, char mark, std::string& out, Refused refused) {
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8::charLength(text, at);
    if (length == 0) {
      const std::size_t bad = invalidLength(text, at);
      out += mark;
      if (!refused(notUtf8(text.substr(at, bad)))) return false;
      at += bad;
      continue;
    }
    const char32_t code = utf8::decode(text, at, length);
    if (!cp932::appendFromUnicode(code, out)) {
      out += mark;
      if (!refused(cp932::refusal(code))) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> cp932ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const auto code = cp932::toUnicode(text.substr(at, length));
    if (!code) return std::nullopt;
    utf8::append(out, *code);
    at += length;
  }
  return out;
}

std::optional<std::string> utf8ToCp932Exact(std::string_view text, std::string* problem) {
  std::string out;
  const bool whole = convertFromUtf8(text, cp932::unconvertibleMark, out, [&](std::string why) {
    if (problem) *problem = std::move(why);
    return false;
  });
  if (!whole) return std::nullopt;
  return out;
}

std::string utf8ToCp932Marking(std::string_view text, char mark,
                               std::vector<std::string>& problems) {
  std::string out;
  convertFromUtf8(text, mark, out, [&](std::string why) {
    problems.push_back(std::move(why));
    return true;
  });
  return out;
}

std::u32string cp932ToCodePointsForDisplay(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = cp932::charLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto code = cp932::toUnicode(text.substr(at, length));
    if (byte < 0x20 || byte == 0x7F || !code) {
      out.append(length, U'?');
    } else {
      out += *code;
    }
    at += length;
  }
  return out;
}

std::string cp932ToUtf8ForDisplay(std::string_view text) {
  std::string out;
  for (const char32_t code : cp932ToCodePointsForDisplay(text)) utf8::append(out, code);
  return out;
}

}  // namespace cmdwrap
