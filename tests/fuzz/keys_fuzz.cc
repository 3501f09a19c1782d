// The key decoder on any bytes. Every call gets a copy of exactly the bytes
// it may look at, so that AddressSanitizer sees a read past them. Properties:
// - a decoded event takes at least one byte and no more than it was given,
//   and only `needMore` takes none;
// - an event depends on its own bytes only: decoding just those bytes gives
//   the same event, and every shorter start of them asks for more;
// - `needMore` is only answered when some longer input completes the event;
// - a stream of the keys a terminal sends, one after another, decodes into
//   exactly those keys, each of the kind the key list gives it: a character
//   (also with Alt), an arrow, Home, End, Page Up, Page Down, Insert, Delete
//   and Clear end the wait, a left-button press is one at its cell, and
//   function keys, other mouse reports, focus reports and paste brackets are
//   ignored. The fuzzer's bytes choose the keys of that stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "window/keys.h"

namespace {

using cmdwrap::KeyEvent;
using Kind = KeyEvent::Kind;

KeyEvent decodeCopy(std::string_view bytes, std::string_view more = {}) {
  const std::size_t size = bytes.size() + more.size();
  const std::unique_ptr<char[]> copy(new char[size]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  if (!more.empty()) std::memcpy(copy.get() + bytes.size(), more.data(), more.size());
  const KeyEvent event = cmdwrap::decodeKey(std::string_view(copy.get(), size));
  FUZZ_CHECK(event.length <= size);
  FUZZ_CHECK((event.kind == Kind::needMore) == (event.length == 0));
  return event;
}

bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.kind == b.kind && a.length == b.length && a.column == b.column && a.row == b.row;
}

// Bytes that end every kind of sequence: final bytes of escape sequences,
// UTF-8 continuation bytes, the bytes of a mouse report.
constexpr std::string_view completions[] = {"AAAAAAAA", "~~~~~~~~", "\x80\x80\x80\x80"};

// The keys, in the forms terminals send them, and the kind each one is.
struct Key {
  std::string_view bytes;
  Kind kind;
};
constexpr Key keyList[] = {
    // Characters, one byte or UTF-8, control characters included.
    {"a", Kind::endsWait},
    {"Z", Kind::endsWait},
    {" ", Kind::endsWait},
    {"\r", Kind::endsWait},
    {"\t", Kind::endsWait},
    {"\x7f", Kind::endsWait},
    {"\x03", Kind::endsWait},
    {"\xc3\xa9", Kind::endsWait},
    {"\xe6\x97\xa5", Kind::endsWait},
    {"\xf0\x9f\x98\x80", Kind::endsWait},
    {"\x1b[97u", Kind::endsWait},    // a character, encoded
    {"\x1b[97;5u", Kind::endsWait},  // the same with Ctrl
    {"\x1b[Z", Kind::endsWait},      // Shift+Tab
    // Arrows, in normal and application mode, with modifiers.
    {"\x1b[A", Kind::endsWait},
    {"\x1b[B", Kind::endsWait},
    {"\x1b[C", Kind::endsWait},
    {"\x1b[D", Kind::endsWait},
    {"\x1bOA", Kind::endsWait},
    {"\x1bOD", Kind::endsWait},
    {"\x1b[1;5C", Kind::endsWait},
    // Home and End.
    {"\x1b[H", Kind::endsWait},
    {"\x1b[F", Kind::endsWait},
    {"\x1bOH", Kind::endsWait},
    {"\x1bOF", Kind::endsWait},
    {"\x1b[1~", Kind::endsWait},
    {"\x1b[4~", Kind::endsWait},
    {"\x1b[7~", Kind::endsWait},
    {"\x1b[8~", Kind::endsWait},
    {"\x1b[1;2H", Kind::endsWait},
    // Insert, Delete, Page Up, Page Down, also with modifiers.
    {"\x1b[2~", Kind::endsWait},
    {"\x1b[3~", Kind::endsWait},
    {"\x1b[5~", Kind::endsWait},
    {"\x1b[6~", Kind::endsWait},
    {"\x1b[3;5~", Kind::endsWait},
    // Clear (keypad 5), and the keypad's keys in application mode.
    {"\x1b[E", Kind::endsWait},
    {"\x1b[G", Kind::endsWait},
    {"\x1bOE", Kind::endsWait},
    {"\x1bOM", Kind::endsWait},
    // Function keys: F1 to F4 in their three forms, F5 to F12, with modifiers.
    {"\x1bOP", Kind::ignored},
    {"\x1bOS", Kind::ignored},
    {"\x1b[11~", Kind::ignored},
    {"\x1b[14~", Kind::ignored},
    {"\x1b[[A", Kind::ignored},
    {"\x1b[[E", Kind::ignored},
    {"\x1b[15~", Kind::ignored},
    {"\x1b[17~", Kind::ignored},
    {"\x1b[21~", Kind::ignored},
    {"\x1b[24~", Kind::ignored},
    {"\x1b[1;2P", Kind::ignored},
    {"\x1b[15;5~", Kind::ignored},
    // Focus reports and paste brackets.
    {"\x1b[I", Kind::ignored},
    {"\x1b[O", Kind::ignored},
    {"\x1b[200~", Kind::ignored},
    {"\x1b[201~", Kind::ignored},
    // Mouse reports that are no left-button press: release, other buttons,
    // a drag, the wheel.
    {"\x1b[<0;3;4m", Kind::ignored},
    {"\x1b[<1;3;4M", Kind::ignored},
    {"\x1b[<2;3;4M", Kind::ignored},
    {"\x1b[<32;3;4M", Kind::ignored},
    {"\x1b[<64;3;4M", Kind::ignored},
    {"\x1b[M#!!", Kind::ignored},
    {"\x1b[Ma!!", Kind::ignored},
};
constexpr std::size_t keyCount = sizeof keyList / sizeof keyList[0];

struct Sent {
  std::string bytes;
  Kind kind;
  int column = 0;
  int row = 0;
};

// Reads keys from the fuzzer's bytes: each byte picks a key of the list or,
// past its end, a left-button press at a cell the next bytes give (in the
// SGR or the classic form, with Shift, Alt or Ctrl); its top bit sends it
// with Alt (ESC before it), which leaves a key's kind, and makes a press one
// to ignore.
std::vector<Sent> keysOf(std::string_view input) {
  std::vector<Sent> keys;
  std::size_t at = 0;
  const auto next = [&]() -> int {
    return at < input.size() ? cmdwrap::fuzz::byteAt(input, at++) : 0;
  };
  while (at < input.size()) {
    const int choice = next();
    const std::size_t pick = (choice & 0x7F) % (keyCount + 2);
    Sent key;
    if (pick < keyCount) {
      key = Sent{std::string(keyList[pick].bytes), keyList[pick].kind};
    } else {
      const int modifiers = next() & (4 | 8 | 16);
      key.kind = Kind::mousePress;
      if (pick == keyCount) {
        key.column = next() * 256 + next();
        key.row = next() * 256 + next();
        key.bytes = "\x1b[<" + std::to_string(modifiers) + ";" + std::to_string(key.column + 1) +
                    ";" + std::to_string(key.row + 1) + "M";
      } else {
        key.column = next() % 223;
        key.row = next() % 223;
        key.bytes = "\x1b[M";
        key.bytes += static_cast<char>(32 + modifiers);
        key.bytes += static_cast<char>(33 + key.column);
        key.bytes += static_cast<char>(33 + key.row);
      }
    }
    if (choice & 0x80) {
      key.bytes.insert(0, 1, '\x1b');
      if (key.kind == Kind::mousePress) key = Sent{key.bytes, Kind::ignored};
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

void checkKeyList(std::string_view input) {
  const std::vector<Sent> keys = keysOf(input);
  std::string stream;
  for (const Sent& key : keys) stream += key.bytes;
  std::string_view rest = stream;
  for (const Sent& key : keys) {
    const KeyEvent event = decodeCopy(rest);
    FUZZ_CHECK(event.kind == key.kind);
    FUZZ_CHECK(event.length == key.bytes.size());
    if (key.kind == Kind::mousePress) {
      FUZZ_CHECK(event.column == key.column && event.row == key.row);
    }
    rest.remove_prefix(event.length);
  }
  FUZZ_CHECK(rest.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkKeyList(input);
  // Decodes the input as the key wait does: event after event.
  for (std::string_view rest = input;;) {
    const KeyEvent event = decodeCopy(rest);
    if (event.kind == Kind::needMore) {
      bool completes = false;
      for (std::string_view more : completions) {
        completes = completes || decodeCopy(rest, more).kind != Kind::needMore;
      }
      FUZZ_CHECK(completes);
      break;
    }
    FUZZ_CHECK(same(decodeCopy(rest.substr(0, event.length)), event));
    // Every shorter start asks for more; long parameter runs are sampled.
    for (std::size_t length = 0; length < event.length; ++length) {
      if (length > 16 && length + 16 < event.length && length % 61 != 0) continue;
      FUZZ_CHECK(decodeCopy(rest.substr(0, length)).kind == Kind::needMore);
    }
    rest.remove_prefix(event.length);
  }
  return 0;
}
