/*
 * Turns random bytes into a temporary file name, retries with fresh bytes while a name is taken,
 * and sweeps a folder for old files of such names. The same prefix, suffix and alphabet serve
 * making and recognising, so a change to one of them leaves files made before it unrecognised. No
 * state is kept between calls; the folder and the file making come in from the caller.
 */
#include "script/temporary_names.h"

#include <array>

namespace cmdwrap {
namespace {

constexpr std::string_view prefix = ".cmdwrap-";
constexpr std::string_view suffix = ".tmp";
// Letters and digits only: the same name on a file system that ignores case.
constexpr std::string_view digits = "abcdefghijklmnopqrstuvwxyz234567";
// 10 bytes give 80 / 5 = 16 characters with no bits over; a byte count not divisible by 5 would
// lose its last bits.
constexpr std::size_t randomLength = temporaryNameBytes * 8 / 5;

bool isDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string temporaryName(std::span<const unsigned char, temporaryNameBytes> bytes) {
  std::string name(prefix);
  unsigned bits = 0;
  unsigned held = 0;
  for (const unsigned char byte : bytes) {
    // At most 4 unused bits wait here, so 12 matter; older ones shift out harmlessly. A first byte
    // 0xFF gives 31, '7', and leaves 3 bits.
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 5) {
      held -= 5;
      name += digits[(bits >> held) & 31];
    }
  }
  name += suffix;
  return name;
}

bool isTemporaryName(std::string_view name) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  // Prefix and suffix cannot overlap, so the name has at least 13 characters and the subtraction
  // cannot wrap.
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (middle.size() == randomLength && middle.find_first_not_of(digits) == std::string_view::npos) {
    return true;
  }
  const std::size_t dash = middle.find('-');
  return dash != std::string_view::npos && isDecimal(middle.substr(0, dash)) &&
         isDecimal(middle.substr(dash + 1));
}

std::string makeTemporary(const RandomSource& random, const std::string& outputName,
                          const std::function<bool(const std::string&)>& tryName) {
  for (unsigned attempt = 0; attempt < temporaryTries; ++attempt) {
    std::array<unsigned char, temporaryNameBytes> bytes{};
    random(bytes);
    const std::string name = temporaryName(bytes);
    if (tryName(name)) return name;
  }
  throw FileFailure(FileCause::noTemporaryName,
                    outputName + ": no temporary file can be made in the output's folder: all " +
                        std::to_string(temporaryTries) +
                        " names tried were taken by other files or links");
}

std::vector<std::string> removeLeftovers(LeftoverFolder& folder) {
  std::vector<std::string> removed;
  for (const std::string& name : folder.entries()) {
    if (!isTemporaryName(name)) continue;
    const std::optional<EntryFacts> facts = folder.look(name);
    // An age of exactly 60 seconds already qualifies.
    if (!facts || !facts->regularFile || !facts->ownedByUser || facts->age < leftoverAge ||
        facts->hasContent) {
      continue;
    }
    switch (folder.lock(name)) {
      case EntryLock::taken:
        folder.remove(name);
        removed.push_back(name);
        break;
      case EntryLock::noLocks:
        // Where no lock can be had, a file that a run is writing cannot be
        // told from one left behind.
        return removed;
      case EntryLock::held:
      case EntryLock::other:
        break;
    }
  }
  return removed;
}

}  // namespace cmdwrap
