// The key decoder on any bytes. Every call gets a copy of exactly the bytes
// it may look at, so that AddressSanitizer sees a read past them. Properties:
// - a decoded event takes at least one byte and no more than it was given,
//   and only `needMore` takes none;
// - an event depends on its own bytes only: decoding just those bytes gives
//   the same event, and every shorter start of them asks for more;
// - `needMore` is only answered when some longer input completes the event.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/posix/keys.h"

namespace {

using cmdwrap::posix::KeyEvent;
using Kind = KeyEvent::Kind;

KeyEvent decodeCopy(std::string_view bytes, std::string_view more = {}) {
  const std::size_t size = bytes.size() + more.size();
  const std::unique_ptr<char[]> copy(new char[size]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  if (!more.empty()) std::memcpy(copy.get() + bytes.size(), more.data(), more.size());
  const KeyEvent event = cmdwrap::posix::decodeKey(std::string_view(copy.get(), size));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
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
