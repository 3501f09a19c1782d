#include "window/keys.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace cmdwrap {
namespace {

constexpr char esc = '\x1b';
using Kind = KeyEvent::Kind;

KeyEvent event(Kind kind, std::size_t length) { return KeyEvent{kind, length, 0, 0}; }

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The first numeric parameter of a CSI sequence, 1 when absent.
int firstParameter(std::string_view parameters) {
  if (parameters.empty() || parameters[0] < '0' || parameters[0] > '9') return 1;
  return std::atoi(std::string(parameters).c_str());
}

// Keys whose final byte follows ESC [: the arrows, Home, End and Clear
// (keypad 5) end the wait; everything else (F1 to F4, focus reports) does not.
Kind kindOfFinal(char final) {
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':  // arrows
    case 'H':
    case 'F':  // Home, End
    case 'E':
    case 'G':  // Clear (keypad 5)
      return Kind::endsWait;
    default:
      return Kind::ignored;
  }
}

Kind kindOfTilde(int number) {
  // 1 and 7 Home, 2 Insert, 3 Delete, 4 and 8 End, 5 Page Up, 6 Page Down;
  // 11 and above are function keys and paste brackets.
  return (number >= 1 && number <= 8) ? Kind::endsWait : Kind::ignored;
}

KeyEvent decodeSgrMouse(std::size_t length, std::string_view parameters, char final) {
  // parameters: "<button;column;row"
  int values[3] = {0, 0, 0};
  int index = 0;
  for (char c : parameters.substr(1)) {
    if (c == ';') {
      if (++index == 3) break;
    } else if (c >= '0' && c <= '9') {
      // Capped, so that a run of digits cannot overflow; no screen is that large.
      values[index] = std::min(values[index] * 10 + (c - '0'), 99999);
    }
  }
  const int button = values[0];
  const bool leftPress = final == 'M' && (button & 3) == 0 && (button & (32 | 64)) == 0;
  if (!leftPress) return event(Kind::ignored, length);
  return KeyEvent{Kind::mousePress, length, values[1] - 1, values[2] - 1};
}

KeyEvent decodeCsi(std::string_view bytes) {
  // ESC [ M b x y: the classic mouse report.
  if (bytes.size() >= 3 && bytes[2] == 'M') {
    if (bytes.size() < 6) return event(Kind::needMore, 0);
    const int button = static_cast<unsigned char>(bytes[3]) - 32;
    if ((button & 3) == 0 && (button & (32 | 64)) == 0) {
      return KeyEvent{Kind::mousePress, 6, static_cast<unsigned char>(bytes[4]) - 33,
                      static_cast<unsigned char>(bytes[5]) - 33};
    }
    return event(Kind::ignored, 6);
  }
  // ESC [ [ A..E: the Linux console's F1 to F5.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return event(Kind::needMore, 0);
    return event(Kind::ignored, 4);
  }
  std::size_t at = 2;
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) >= 0x20 &&
         static_cast<unsigned char>(bytes[at]) <= 0x3F) {
    ++at;
  }
  if (at >= bytes.size()) return event(Kind::needMore, 0);
  const char final = bytes[at];
  const std::size_t length = at + 1;
  const std::string_view parameters = bytes.substr(2, at - 2);
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
    return event(Kind::ignored, length);  // malformed: drop what was read
  }
  if (!parameters.empty() && parameters[0] == '<') {
    return decodeSgrMouse(length, parameters, final);
  }
  if (final == '~') return event(kindOfTilde(firstParameter(parameters)), length);
  if (final == 'u' || final == 'Z') return event(Kind::endsWait, length);  // a character, encoded
  return event(kindOfFinal(final), length);
}

}  // namespace

KeyEvent decodeKey(std::string_view bytes) {
  if (bytes.empty()) return event(Kind::needMore, 0);
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first != static_cast<unsigned char>(esc)) {
    const std::size_t length = utf8Length(first);
    if (bytes.size() < length) return event(Kind::needMore, 0);
    return event(Kind::endsWait, length);
  }
  if (bytes.size() == 1) return event(Kind::needMore, 0);  // a lone Esc, or the start of a key
  if (bytes[1] == '[') return decodeCsi(bytes);
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return event(Kind::needMore, 0);
    const char final = bytes[2];
    const Kind kind = (final == 'P' || final == 'Q' || final == 'R' || final == 'S')
                          ? Kind::ignored
                          : Kind::endsWait;  // cursor keys and the keypad's characters
    return event(kind, 3);
  }
  // Alt with a key: still a character.
  const KeyEvent inner = decodeKey(bytes.substr(1));
  if (inner.kind == Kind::needMore) return inner;
  return event(inner.kind == Kind::mousePress ? Kind::ignored : inner.kind, inner.length + 1);
}

}  // namespace cmdwrap
