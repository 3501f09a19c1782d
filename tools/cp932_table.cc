// Writes src/text/cp932_table.inc from the system's iconv (module CP932)
// to standard output; tools/cp932-table.sh builds and runs it. It stops with
// a message when that iconv's single bytes or its choice among a
// character's several codes are not the rules cmdwrap's code states (see
// src/text/cp932_unicode.cc), since the table holds neither.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

iconv_t open(const char* to, const char* from) {
  const iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "cp932_table: iconv cannot convert from %s to %s\n", from, to);
    std::exit(1);
  }
  return handle;
}

// All of `in`, or nothing when some of it does not convert.
std::string convert(iconv_t handle, const std::string& in) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char buffer[32];
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return {};
  }
  return std::string(buffer, outPtr);
}

// The one code point of UTF-8 `text`, or 0 when it is not one character.
unsigned long codePoint(const std::string& text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length != text.size()) return 0;
  unsigned long code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (text[i] & 0x3F);
  return code;
}

std::string utf8(unsigned long code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

[[noreturn]] void differs(const char* what, unsigned code) {
  std::fprintf(stderr, "cp932_table: this iconv's CP932 differs from cmdwrap's rules at %s 0x%X\n",
               what, code);
  std::exit(1);
}

int rank(unsigned lead) {
  if (lead == 0xED || lead == 0xEE) return 3;
  if (lead >= 0xFA) return 2;
  return lead == 0x87 ? 1 : 0;
}

}  // namespace

int main() {
  const iconv_t decoder = open("UTF-8", "CP932");
  const iconv_t encoder = open("CP932", "UTF-8");

  for (unsigned byte = 0; byte < 0x100; ++byte) {
    const unsigned long expected = byte < 0x80                    ? byte
                                   : byte >= 0xA1 && byte <= 0xDF ? 0xFF61 + (byte - 0xA1)
                                                                  : 0x110000;
    const std::string out = convert(decoder, std::string(1, static_cast<char>(byte)));
    const unsigned long got = out.empty() ? 0x110000 : codePoint(out);
    if (got != expected) differs("the single byte", byte);
  }

  std::printf(
      "// Code page 932 as the CP932 module of glibc's iconv defines it (Debian 12,\n"
      "// glibc 2.36), written by tools/cp932-table.sh: do not edit by hand.\n"
      "\n"
      "// The Unicode character of each double-byte code: a row for each lead byte\n"
      "// (0x81-0x9F, 0xE0-0xFC), an entry for each trail byte (0x40-0x7E,\n"
      "// 0x80-0xFC); 0 where the code is unassigned.\n"
      "constexpr std::uint16_t doubleByteTable[60][188] = {\n");
  std::vector<std::vector<unsigned>> codesOf(0x10000);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead == 0xA0) lead = 0xE0;
    std::printf("    {  // 0x%02X\n", lead);
    unsigned column = 0;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string out = convert(decoder, {static_cast<char>(lead), static_cast<char>(trail)});
      const unsigned long code = codePoint(out);
      if (!out.empty() && (code == 0 || code > 0xFFFF)) differs("the code", lead * 256 + trail);
      if (code != 0) codesOf[code].push_back(lead * 256 + trail);
      std::printf("%s0x%04lX,", column == 0 ? "        " : " ", code);
      if (++column == 10) {
        std::printf("\n");
        column = 0;
      }
    }
    std::printf("%s    },\n", column == 0 ? "" : "\n");
  }
  std::printf("};\n");

  // The encoder's choice among a character's codes.
  for (unsigned long code = 0; code < 0x10000; ++code) {
    if (codesOf[code].size() < 2) continue;
    unsigned best = codesOf[code].front();
    for (unsigned each : codesOf[code]) {
      if (rank(each >> 8) < rank(best >> 8)) best = each;
    }
    const std::string out = convert(encoder, utf8(code));
    if (out.size() != 2 || static_cast<unsigned>(static_cast<unsigned char>(out[0]) * 256 +
                                                 static_cast<unsigned char>(out[1])) != best) {
      differs("the preferred code of U+", static_cast<unsigned>(code));
    }
  }

  std::printf(
      "\n"
      "// The characters that iconv turns into another character of code page 932\n"
      "// (U+00A5 YEN SIGN into the backslash, for one): cmdwrap converts none of\n"
      "// them, and names what they would become.\n"
      "constexpr Lookalike lookalikes[] = {\n");
  for (unsigned long code = 0x80; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    const std::string out = convert(encoder, utf8(code));
    if (out.empty()) continue;
    const unsigned long back = codePoint(convert(decoder, out));
    if (back != code) std::printf("    {0x%04lX, 0x%04lX},\n", code, back);
  }
  std::printf("};\n");
  return 0;
}
