/*
 * Walks byte strings in steps of one or two bytes, so that a trail byte is not taken for a letter,
 * blank or wildcard. charLength sets the step for searching, trimming, lower-casing, comparing and
 * glob matching. The walks start at offset 0, since a byte in mid-text does not tell by itself
 * whether it is a trail byte.
 */
#include "text/cp932.h"

namespace cmdwrap::cp932 {
namespace {

constexpr unsigned char lower(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool isBlankAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == ' ') return true;
  return byte == 129 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 64;
}

// Compares the characters at a[i] and b[j], both `length` bytes long.
bool sameChar(std::string_view a, std::size_t i, std::string_view b, std::size_t j,
              std::size_t length) {
  if (length == 1) {
    return lower(static_cast<unsigned char>(a[i])) == lower(static_cast<unsigned char>(b[j]));
  }
  // Double-byte characters compare exactly, since a trail byte may lie in the letter range: 131 65
  // and 131 97 are two characters, though 65 and 97 are A and a.
  return a.compare(i, length, b.substr(j, length)) == 0;
}

}  // namespace

std::size_t charLength(std::string_view text, std::size_t at) {
  return (isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
}

// A search for byte 92 passes over the pair 131 92. An empty text gives npos, even for an empty
// needle.
std::size_t findAtCharStart(std::string_view text, std::string_view needle) {
  for (std::size_t at = 0; at < text.size(); at += charLength(text, at)) {
    if (text.compare(at, needle.size(), needle) == 0) return at;
  }
  return std::string_view::npos;
}

std::string trimBlanks(std::string_view text) {
  // Walk once to find where the leading blanks end and where the last
  // non-blank character ends; trailing blanks are only known by walking.
  std::size_t begin = 0;
  std::size_t at = 0;
  while (at < text.size() && isBlankAt(text, at)) at += charLength(text, at);
  begin = at;
  std::size_t end = begin;
  while (at < text.size()) {
    const std::size_t length = charLength(text, at);
    // A blank leaves end where it is, so inner blanks are kept once a later character moves end
    // past them; blanks alone leave end equal to begin and give an empty result.
    if (!isBlankAt(text, at)) end = at + length;
    at += length;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lowerAscii(std::string_view text) {
  std::string result(text);
  for (std::size_t at = 0; at < result.size();) {
    const std::size_t length = charLength(result, at);
    if (length == 1) result[at] = static_cast<char>(lower(static_cast<unsigned char>(result[at])));
    at += length;
  }
  return result;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::size_t length = charLength(a, i);
    if (length != charLength(b, j) || !sameChar(a, i, b, j, length)) return false;
    i += length;
    j += length;
  }
  return i == a.size() && j == b.size();
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point, the usual linear-time form.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    const std::size_t nameLength = charLength(name, n);
    if (p < pattern.size()) {
      const std::size_t patternLength = charLength(pattern, p);
      if (patternLength == 1 && pattern[p] == '*') {
        // The star takes no characters at first; starP and starN remember where to resume if the
        // rest fails.
        starP = ++p;
        starN = n;
        continue;
      }
      if (patternLength == 1 && pattern[p] == '?') {
        p += 1;
        n += nameLength;
        continue;
      }
      if (patternLength == nameLength && sameChar(pattern, p, name, n, nameLength)) {
        p += patternLength;
        n += nameLength;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // The latest star takes one more whole character and the rest is retried: for *b against ab, b
    // fails on a, starN goes from 0 to 1, and b then matches.
    p = starP;
    starN += charLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool hasWildcard(std::string_view text) {
  return findAtCharStart(text, "*") != std::string_view::npos ||
         findAtCharStart(text, "?") != std::string_view::npos;
}

}  // namespace cmdwrap::cp932
