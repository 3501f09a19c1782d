// The system calls the script file is made of: the entry an output name
// found, and the new file made beside it under a temporary name. Each
// platform gives these primitives and nothing more; the order they are
// called in, and what a failure of each leaves, is the script file's own
// (script/script_file.h).
//
// Two ways to fail, one way to say "no problem": the checks, creating and
// renaming end their step and throw FileFailure, whose reason names the file;
// the calls on the new file that the script file must go on from (writing,
// cutting back, setting room aside, closing) return the failure instead, its
// reason the system's own without the file's name, and nothing when all went
// well.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "errors/failure.h"

namespace cmdwrap {

class LeftoverFolder;  // script/temporary_names.h

// Which file an entry leads to, as the system tells files apart (a device
// and an inode; a volume and a file index): equal for the same file only.
struct EntryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const EntryIdentity&) const = default;
};

class OutputEntry {
 public:
  virtual ~OutputEntry() = default;

  // Whether the name found something (see OutputPlace::exists).
  virtual bool exists() const = 0;

  // The checks of OutputPlace::checkReplaceable, on an entry that exists;
  // returns the identity of the entry checked, which the rename must still
  // find there.
  virtual EntryIdentity checkReplaceable() = 0;

  // Throws FileFailure when the name can never be a new file's (it ends in
  // a separator, names a device or a folder).
  virtual void checkCreatable() = 0;

  // Creates the new file, empty and open for writing, under `temporaryName`
  // (a bare name) in the entry's folder, exclusively: never through a link
  // or over a file left in the way, which make it return false. From then
  // on, until it is renamed, every ending of the program removes it.
  // Throws FileFailure for any other failure.
  virtual bool createExclusive(const std::string& temporaryName) = 0;

  // Locks the new file for writing, as an output is locked, where the
  // system has locks; a file system without them leaves it unlocked.
  virtual void lockNew() = 0;

  // Gives the new file what made the old one (the entry checked) private:
  // its permission bits and, where the system lets this user, its owner
  // and group, or else fewer rights (Linux); its hidden, system and archive
  // attributes (Windows). Does nothing for an old entry that is no regular
  // file, and on a file system that keeps none of these. Throws FileFailure
  // when they could not be given.
  virtual void keepAttributes() = 0;

  // The identity of what the entry's name leads to now, itself and not a
  // link's target; nothing when there is no entry. Throws FileFailure when
  // that cannot be told.
  virtual std::optional<EntryIdentity> identify() = 0;

  // Renames the new file to the entry's name in one step, over the old
  // entry when `replacing`, calling `lastCheck` (when given) just before,
  // with nothing in between that a signal could come into. Throws
  // FileFailure, or what `lastCheck` throws; the new file is then still
  // there under its temporary name.
  virtual void renameOver(bool replacing, const std::function<void()>& lastCheck) = 0;

  // Removes the new file while it is under its temporary name, and closes
  // it; quietly.
  virtual void removeNew() = 0;

  // Writes `parts` one after the other at `offset` of the new file, all of
  // them (a short write is taken up again) or the failure.
  virtual std::optional<FileFailure> writeAt(std::uint64_t offset,
                                             std::span<const std::string_view> parts) = 0;

  // Cuts the new file (or gives back its room) to `size` bytes.
  virtual std::optional<FileFailure> truncate(std::uint64_t size) = 0;

  // Sets room for `bytes` bytes aside in the new file without changing its
  // size; FileCause::unsupported where the file system cannot.
  virtual std::optional<FileFailure> reserve(std::uint64_t bytes) = 0;

  // The largest file this process may write (RLIMIT_FSIZE), in bytes;
  // nothing when there is no limit.
  virtual std::optional<std::uint64_t> fileSizeLimit() = 0;

  // Closes the new file, whatever the answer: a file system that stores
  // data late reports a failed store here.
  virtual std::optional<FileFailure> close() = 0;

  // Where the rename is not supported: from now on the new file stays on
  // every ending of the program (it is the only whole copy of the script).
  virtual void keepNew() = 0;

  // Deletes the old entry itself (a link, never its target). Throws
  // FileFailure.
  virtual void removeOld() = 0;

  // Makes a file of the entry's name, exclusively, with the new file's bytes
  // and permissions (attributes), and closes it. Throws FileFailure, and
  // then leaves no file of that name.
  virtual void copyNewToEntry() = 0;

  // Fills `bytes` from the system's random source, for the temporary
  // names; throws FileFailure when it cannot.
  virtual void randomBytes(std::span<unsigned char> bytes) = 0;

  // The entry's folder, for the removal of the temporary files that earlier
  // runs left there; nothing where that cannot be done.
  virtual std::unique_ptr<LeftoverFolder> leftoverFolder() = 0;
};

}  // namespace cmdwrap
