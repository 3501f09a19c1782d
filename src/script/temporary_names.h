// The temporary files in which the new output is made beside the old one:
// names that no other user can guess (from the system's random source), the
// report when none can be made, and which files that earlier runs left
// behind (killed, or on a crash) a later run removes. The platforms give
// the random bytes and the folder's entries; the choices are made here.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/failure.h"

namespace cmdwrap {

// Fills `bytes` from the system's random source; throws FileFailure (io)
// when it cannot. Each platform gives its own.
void systemRandomBytes(std::span<unsigned char> bytes);

using RandomSource = std::function<void(std::span<unsigned char>)>;

// How many names are tried before making the temporary file gives up.
constexpr unsigned temporaryTries = 100;

// The random bytes a name is made of: 80 bits.
constexpr std::size_t temporaryNameBytes = 10;

// ".cmdwrap-" followed by 16 lower-case letters and digits, one for each
// five bits of `bytes`, and ".tmp".
std::string temporaryName(std::span<const unsigned char, temporaryNameBytes> bytes);

// Whether `name` is one that cmdwrap gives its temporary files: the one
// above, or ".cmdwrap-PID-N.tmp" of earlier versions.
bool isTemporaryName(std::string_view name);

// Makes the temporary file: tries up to temporaryTries names from `random`.
// `tryName(name)` makes the file of that name and returns true, or returns
// false when the name is taken (a file or a link is there); any other
// failure it throws. Returns the name made. Throws FileFailure
// (noTemporaryName, naming `outputName`) when every name tried was taken.
std::string makeTemporary(const RandomSource& random, const std::string& outputName,
                          const std::function<bool(const std::string&)>& tryName);

// What the platform tells of an entry of the output's folder, looked at
// without opening it and without following a link.
struct EntryFacts {
  bool regularFile = false;    // not a link, a folder, a pipe, a device or a socket
  bool ownedByUser = false;    // owned by the user the program runs as
  std::chrono::seconds age{};  // since it was last written
  bool hasContent = false;     // not empty
};

// The lock of an entry, taken by opening it without following a link and
// without waiting.
enum class EntryLock {
  taken,    // no other program holds it: it is held here now
  held,     // another program (a run still writing it) holds it
  noLocks,  // the file system keeps no locks: nobody can tell
  other,    // it could not be opened, or is no longer the entry looked at
};

// A folder, as the removal of leftovers sees it.
class LeftoverFolder {
 public:
  virtual ~LeftoverFolder() = default;
  // The names of its entries (none when it cannot be listed).
  virtual std::vector<std::string> entries() = 0;
  // The entry's facts; nothing when they cannot be had.
  virtual std::optional<EntryFacts> look(const std::string& name) = 0;
  // Opens the entry and takes its lock. When taken, the entry stays open
  // until remove or release.
  virtual EntryLock lock(const std::string& name) = 0;
  // Removes the entry held (its name, unless it is another entry now) and
  // closes it.
  virtual void remove(const std::string& name) = 0;
  // Closes the entry held.
  virtual void release() = 0;
};

// How old a leftover must be: a run that has just made its file may not
// have taken its lock yet.
constexpr std::chrono::seconds leftoverAge{60};

// Removes the temporary files of earlier runs that no run holds any more:
// empty regular files of cmdwrap's names owned by this user, older than
// leftoverAge, whose lock is free. A temporary file with content is kept:
// it may be the whole script that a run on a file system without rename
// could not put in place, and named in its report as the only copy. On a
// file system without locks none is removed. Returns the names removed.
std::vector<std::string> removeLeftovers(LeftoverFolder& folder);

}  // namespace cmdwrap
