// The file services the program uses. Names are code-page-932 byte strings;
// the platform converts them at its edge and gives them the semantics of a
// desktop file system: names ignore case, and a file this program holds open
// cannot be deleted. Every failure throws FileFailure. Files stay open until
// closeAll, which the program calls once when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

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
  // Throws FileFailure (io, errnum::inputPastEnd) when the mapped file has
  // become shorter than size(): call it after reading mapped bytes and before
  // using what they gave. Does nothing for a file that is not mapped.
  virtual void checkMapped() {}
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes the bytes of `line` followed by CR LF in one write. When the write
  // fails or is short, the file is cut back to the end of its last whole
  // line, gets its closing Ctrl-Z and is closed before FileFailure is thrown;
  // the reason then also says when even the Ctrl-Z could not be written.
  virtual void writeLine(std::string_view line) = 0;
  // Says that at least `bytes` will be written, so that the system can set
  // the room aside at once instead of line by line: a hint, which fails
  // silently (a line that then finds no room fails as writeLine says), and
  // no room stays set aside beyond what the file holds when it is closed.
  virtual void reserve(std::uint64_t bytes) { static_cast<void>(bytes); }
  // Writes the closing Ctrl-Z and closes the file; throws FileFailure
  // (noSpace for a full disk) when the Ctrl-Z cannot be written. Does nothing
  // once the file is closed.
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading, shared with other programs.
  virtual InputFile& openInput(const std::string& name) = 0;

  // Whether any directory entry matches `pattern` ("*" and "?" are
  // wildcards; folders and hidden entries count).
  virtual bool lookup(const std::string& pattern) = 0;

  // Deletes the file `name`; refused for a folder and for a file this program
  // holds open.
  virtual void remove(const std::string& name) = 0;

  // Creates `name` as a new file; fails when a file of that name exists.
  virtual OutputFile& create(const std::string& name) = 0;

  // Closes every file; output files still open get their closing Ctrl-Z
  // byte. Called once on every ending; failures here are not reported.
  virtual void closeAll() = 0;
};

}  // namespace cmdwrap
