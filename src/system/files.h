// The file services the program uses. Names are code-page-932 byte strings;
// the platform converts them at its edge and gives them the semantics of a
// desktop file system: names ignore case, and a file this program holds open
// cannot be deleted or replaced. Every failure throws FileFailure, whose
// cause file_errors.h turns into the error number of the step that failed.
// Files stay open until closeAll, which the program calls once when it ends.
//
// An old output is never lost to a run that cannot write its script: the
// output's name is resolved once (findOutput) into an OutputPlace, and every
// later step works on that entry. The new file is made under a temporary name
// in the output's folder and put in the old entry's place in one step before
// the first line is written; until then the old output stays as it was, byte
// for byte, and a failure removes the temporary file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors/failure.h"

namespace cmdwrap {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // The size in bytes, taken when the file was opened.
  virtual std::uint64_t size() const = 0;
  // Reads up to `count` bytes; returns 0 only at the end of the file.
  virtual std::size_t read(char* buffer, std::size_t count) = 0;

  // The file's first size() bytes mapped into memory for reading, valid
  // until the file is closed; nothing when this file is not mapped (read()
  // gives the bytes then). Another program may shorten the file meanwhile:
  // the bytes it lost then read as NUL bytes, and checkMapped() throws.
  virtual std::optional<std::string_view> map() { return std::nullopt; }
  // Throws FileFailure (changed) when the mapped file has become shorter
  // than size(), and the system's cause when a page of it could not be read
  // (a disk error): call it after reading mapped bytes and before using what
  // they gave. Does nothing for a file that is not mapped.
  virtual void checkMapped() {}

  // Throws FileFailure (changed, "the input changed while it was read") when
  // the file is no longer the one that was opened, as it was then: its name
  // leads to another file or to none, or its size, modification time or
  // change time differ from those taken when it was opened. A file that only
  // grew counts as changed too; one that became shorter is reported as that
  // ("made it shorter"). Called once, after the last line of the script is
  // written. A platform that cannot tell does nothing.
  virtual void checkUnchanged() {}
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes the bytes of `line` followed by CR LF in one write. When the write
  // fails or is short, the file is cut back to the end of its last whole
  // line, gets its closing Ctrl-Z and is closed before FileFailure is thrown;
  // the reason then also says when even the Ctrl-Z could not be written.
  virtual void writeLine(std::string_view line) = 0;
  // Writes the closing Ctrl-Z after the last whole line; throws FileFailure
  // (noSpace for a full disk) when it cannot be written. Does nothing once
  // it is written or the file is closed.
  virtual void finish() = 0;
  // Finishes the file (as finish(), but a failure there is only added to a
  // later reason) and closes it, checking what the system says: a file
  // system that stores data late (NFS, FUSE) reports a failed store there.
  // Throws FileFailure with the system's cause when the close fails; the
  // file is closed all the same. Does nothing once the file is closed.
  virtual void close() = 0;
};

// The entry an output name found, resolved once: the checks, the replacing
// and the writing all concern this entry, whatever happens to the name
// meanwhile. Held by the FileSystem; valid until closeAll. The program calls
// checkReplaceable when exists(), then createNew, makeRoom and replace; it
// reports their failures where the old file is deleted (21: the checks, and
// replace over an old entry) or created (24: createNew, makeRoom, and
// replace where there was none). Between those steps it looks for a stop
// (a signal, Ctrl+C): a stop before replace leaves the old entry as it was.
class OutputPlace {
 public:
  virtual ~OutputPlace() = default;

  // Whether the name found something: an entry of any kind, several entries
  // that differ only in case, or an entry the system could not tell about
  // (checkReplaceable then says why it may not be replaced).
  virtual bool exists() const = 0;

  // The checks before an existing entry is replaced, made before anything
  // is created; changes nothing. Throws FileFailure when it may not be:
  //   ambiguous  several entries match the name apart from case (the reason
  //              names them), in the output's folder or in a folder on its way;
  //   isFolder   a folder, a device, a pipe or a socket, or a symbolic link
  //              whose target is not a regular file and not missing (a link
  //              to a device, a folder, an entry of /proc);
  //   openHere   the input file, under any spelling or through any link;
  //   readOnly   a file without write permission (also for root);
  //   inUse      held or locked by another program in any way the system can
  //              tell (cmdwrap's own locks among them);
  //   any other  the system's cause, when an answer could not be had (no file
  //              descriptor left, no memory, a failed stat): an unknown answer
  //              is never taken as "no".
  // Does nothing when exists() is false.
  virtual void checkReplaceable() = 0;

  // Creates the new file, empty, under a temporary name in the entry's folder:
  // exclusively (never through a link left in the way), locked for writing
  // as an output is, and registered so that every ending of the program, a
  // signal included, removes it until it is in place. Throws FileFailure
  // (the causes of creating a file: notFound for a missing folder, noAccess,
  // isFolder for a name that ends in a separator, badName, noSpace, exists)
  // and leaves nothing behind.
  virtual void createNew() = 0;

  // Sets room for the whole script aside in the new file (its size is
  // `scriptBytes()`, which reads every line), so that the system need not
  // find it line by line, and checks the file size limit. Throws
  // FileFailure (noSpace) when the disk has no room for the script, or the
  // script is larger than the file size limit. A file
  // system that cannot set room aside goes on without (a line that then
  // finds no room fails as writeLine says); no room stays set aside beyond
  // what the file holds when it is closed. Call createNew() first.
  virtual void makeRoom(const std::function<std::uint64_t()>& scriptBytes) = 0;

  // Puts the new file in the entry's place in one step: a rename over the
  // old entry, under that entry's own name (its case on disk; its long name
  // when an 8.3 short name found it), a symbolic link replaced itself, never
  // its target; or under the name as given when there was none. Checks first that the entry is
  // still the one checkReplaceable saw. Returns the file to write, whose
  // lines go into the entry's place from now on. Throws FileFailure when the
  // entry cannot be replaced; the old entry is then as it was and the
  // temporary file removed. Call createNew() first.
  //
  // `lastCheck` is called right before the rename, after the entry was
  // checked again, where nothing can come between it and the rename (no
  // signal is handled in between): a stop it throws for ends the run with
  // the old entry as it was and the temporary file removed.
  virtual OutputFile& replace(const std::function<void()>& lastCheck) = 0;
  OutputFile& replace() { return replace({}); }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading, shared with other programs (locked
  // for reading where the system has locks). Throws FileFailure: ambiguous
  // when several entries match the name apart from case; inUse when another
  // program holds the file for writing with a lock.
  virtual InputFile& openInput(const std::string& name) = 0;

  // Whether any directory entry matches `pattern` ("*" and "?" are
  // wildcards; folders and hidden entries count). Used for names with
  // wildcards, which are never replaced.
  virtual bool lookup(const std::string& pattern) = 0;

  // Resolves an output name (without wildcards) once. Throws FileFailure
  // only for a name the system cannot take at all (badName); whatever else
  // the name finds, or fails to find, the place's steps report.
  virtual OutputPlace& findOutput(const std::string& name) = 0;

  // Closes every file; output files still open get their closing Ctrl-Z
  // byte, and a temporary file not yet in place is removed. Called once on
  // every ending; failures here are not reported.
  virtual void closeAll() = 0;
};

}  // namespace cmdwrap
