// The name rules on any bytes, each against a plain statement of itself. The
// first byte picks the rule:
// - matchesPattern is a recursive glob: "*" any run of characters, "?" one
//   character, any other character itself, ASCII case ignored;
// - equalIgnoringCase is comparing both texts with their single-byte
//   letters lower-cased;
// - namesDevice does not change with the case of the letters, or with a
//   folder in front of a name of one component; a device's name, in any
//   case, with blanks and an extension or a stream after it and a folder
//   in front, is one;
// - the argument text of a Windows command line (argumentOffset) starts
//   right after the program's own name, quoted or not, and the bytes 1 to
//   32 that follow it.
// Character boundaries are found here by a walker of its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/cp932.h"
#include "windows_rules/argument_offset.h"
#include "windows_rules/device_names.h"

namespace {

using cmdwrap::fuzz::byteAt;
using cmdwrap::fuzz::charLengthAt;

char lower(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; }
char upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte; }

// The text with the single-byte letters at character starts lower-cased.
std::string lowered(std::string_view text) {
  std::string result(text);
  for (std::size_t at = 0; at < text.size(); at += charLengthAt(text, at)) {
    if (charLengthAt(text, at) == 1) result[at] = lower(text[at]);
  }
  return result;
}

// The text with the case of its single-byte letters changed where the
// fuzzer's bits say so.
std::string recased(std::string_view text, FuzzedDataProvider& provider) {
  std::string result(text);
  for (std::size_t at = 0; at < text.size(); at += charLengthAt(text, at)) {
    if (charLengthAt(text, at) == 1 && provider.ConsumeBool()) {
      result[at] = lower(text[at]) == text[at] ? upper(text[at]) : lower(text[at]);
    }
  }
  return result;
}

// The glob, by its definition, remembering what it worked out.
class Glob {
 public:
  Glob(std::string_view pattern, std::string_view name)
      : pattern_(pattern), name_(name), known_((pattern.size() + 1) * (name.size() + 1), 0) {}
  bool matches(std::size_t p = 0, std::size_t n = 0) {
    char& known = known_[p * (name_.size() + 1) + n];
    if (known == 0) known = match(p, n) ? 1 : 2;
    return known == 1;
  }

 private:
  bool match(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    const std::size_t patternLength = charLengthAt(pattern_, p);
    if (patternLength == 1 && pattern_[p] == '*') {
      return matches(p + 1, n) || (n < name_.size() && matches(p, n + charLengthAt(name_, n)));
    }
    if (n == name_.size()) return false;
    const std::size_t nameLength = charLengthAt(name_, n);
    if (patternLength == 1 && pattern_[p] == '?') return matches(p + 1, n + nameLength);
    return lowered(pattern_.substr(p, patternLength)) == lowered(name_.substr(n, nameLength)) &&
           matches(p + patternLength, n + nameLength);
  }

  std::string_view pattern_;
  std::string_view name_;
  std::vector<char> known_;  // 0 not yet known, 1 matches, 2 does not
};

void checkPattern(FuzzedDataProvider& provider) {
  const std::string pattern = provider.ConsumeRandomLengthString(64);
  const std::string name = provider.ConsumeRandomLengthString(256);
  FUZZ_CHECK(cmdwrap::cp932::matchesPattern(pattern, name) == Glob(pattern, name).matches());
}

void checkEqual(FuzzedDataProvider& provider) {
  const std::string a = provider.ConsumeRandomLengthString(256);
  // Mostly a itself with its case changed here and there, bytes of its
  // double-byte characters included; else any text.
  std::string b;
  if (provider.ConsumeBool()) {
    b = a;
    for (char& byte : b) {
      if (provider.ConsumeBool()) byte = lower(byte) == byte ? upper(byte) : lower(byte);
    }
  } else {
    b = provider.ConsumeRemainingBytesAsString();
  }
  FUZZ_CHECK(cmdwrap::cp932::equalIgnoringCase(a, b) == (lowered(a) == lowered(b)));
}

bool isSeparator(char byte) { return byte == '\\' || byte == '/'; }

// A folder name that ends in a separator: no lead byte left alone at its
// end, which would take the separator as its second byte. It starts with a
// letter, so that it is no start of the device namespace (\\.\).
std::string folderOf(std::string_view text, FuzzedDataProvider& provider) {
  std::string folder = "f";
  for (std::size_t at = 0; at < text.size(); at += charLengthAt(text, at)) {
    if (charLengthAt(text, at) == 2 || !cmdwrap::fuzz::isLead(byteAt(text, at))) {
      folder += text.substr(at, charLengthAt(text, at));
    }
  }
  return folder + (provider.ConsumeBool() ? '\\' : '/');
}

void checkDevice(FuzzedDataProvider& provider) {
  static constexpr std::array<std::string_view, 6> plain = {"con", "prn", "aux",
                                                            "nul", "com", "lpt"};
  const std::string folder = folderOf(provider.ConsumeRandomLengthString(40), provider);
  if (provider.ConsumeBool()) {
    // A device's name, built by the rule.
    std::string name;
    const auto pick = provider.ConsumeIntegralInRange(0, 7);
    if (pick >= 6) {
      name = recased(pick == 6 ? "conin$" : "conout$", provider);
    } else {
      name = recased(plain[pick], provider);
      if (pick >= 4) name += static_cast<char>('1' + provider.ConsumeIntegralInRange(0, 8));
      name += std::string(provider.ConsumeIntegralInRange(0, 3), ' ');
      if (provider.ConsumeBool()) {
        name += provider.ConsumeBool() ? '.' : ':';
        for (const char byte : provider.ConsumeRandomLengthString(20)) {
          if (!isSeparator(byte)) name += byte;
        }
      }
    }
    FUZZ_CHECK(cmdwrap::win32::namesDevice(name));
    FUZZ_CHECK(cmdwrap::win32::namesDevice(folder + name));
    return;
  }
  const std::string name = provider.ConsumeRemainingBytesAsString();
  const bool device = cmdwrap::win32::namesDevice(name);
  // The folder's bytes choose which letters change case.
  FuzzedDataProvider bits(reinterpret_cast<const std::uint8_t*>(folder.data()), folder.size());
  FUZZ_CHECK(cmdwrap::win32::namesDevice(recased(name, bits)) == device);
  // One component, without a drive: the folder leaves it as it is.
  bool oneComponent = !(name.size() >= 2 && name[1] == ':');
  for (std::size_t at = 0; at < name.size(); at += charLengthAt(name, at)) {
    oneComponent = oneComponent && !isSeparator(name[at]);
  }
  if (oneComponent) FUZZ_CHECK(cmdwrap::win32::namesDevice(folder + name) == device);
}

void checkCommandLine(FuzzedDataProvider& provider) {
  const bool quoted = provider.ConsumeBool();
  std::string name;
  for (const char byte : provider.ConsumeRandomLengthString(64)) {
    // A quoted name runs to the next quote; another one to a byte of 32 or below.
    if (quoted ? byte != '"' : static_cast<unsigned char>(byte) > 32) name += byte;
  }
  while (!quoted && !name.empty() && name[0] == '"') name.erase(0, 1);
  std::string blanks;
  for (const char byte : provider.ConsumeRandomLengthString(8)) {
    blanks += static_cast<char>(static_cast<unsigned char>(byte) % 32 + 1);
  }
  std::string tail = provider.ConsumeRemainingBytesAsString();
  // The argument text starts with none of the bytes skipped after the name.
  while (!tail.empty() && byteAt(tail, 0) >= 1 && byteAt(tail, 0) <= 32) tail.erase(0, 1);
  // Without its quotes, a name ends at the first blank or control byte.
  if (!quoted && blanks.empty() && !tail.empty() && byteAt(tail, 0) != 0) blanks = " ";
  if (!quoted && name.empty() && blanks.empty() && !tail.empty() && tail[0] == '"') blanks = " ";
  const std::string head = (quoted ? '"' + name + '"' : name) + blanks;
  FUZZ_CHECK(cmdwrap::argumentOffset(head + tail) == head.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  switch (provider.ConsumeIntegralInRange(0, 3)) {
    case 0:
      checkPattern(provider);
      break;
    case 1:
      checkEqual(provider);
      break;
    case 2:
      checkDevice(provider);
      break;
    default:
      checkCommandLine(provider);
  }
  return 0;
}
