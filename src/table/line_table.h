// The one table of the run: the syntax lines read, numbered from 1 (entry 0
// is unused), and their count. The lines are views, of the input file's
// mapped bytes or of bytes the table holds itself. Command lines are not
// kept: forEachScriptLine (script/script.h) makes each one from its source
// line just before it is written, so that the script of the largest input is
// never in memory whole.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

namespace cmdwrap {

// Bytes the table holds itself, in one block allocated once, so that views of
// it stay valid while more is appended.
class LineStorage {
 public:
  // Allocates room for `capacity` bytes in all, untouched until written,
  // dropping what was kept before. Throws std::bad_alloc.
  void reserve(std::size_t capacity) {
    bytes_ = std::make_unique_for_overwrite<char[]>(capacity);
    capacity_ = capacity;
    used_ = 0;
  }
  // Where up to `count` more bytes may be written; std::bad_alloc when they
  // do not fit. What is written there is kept with commit().
  char* room(std::size_t count) {
    if (count > capacity_ - used_) throw std::bad_alloc();
    return bytes_.get() + used_;
  }
  void commit(std::size_t count) { used_ += count; }
  // Appends a copy of `bytes` and returns it.
  std::string_view keep(std::string_view bytes) {
    char* const at = room(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    commit(bytes.size());
    return std::string_view(at, bytes.size());
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

struct LineTable {
  static constexpr std::size_t maxLines = 2000;
  static constexpr std::size_t maxLineBytes = 32767;
  static constexpr std::size_t maxNameBytes = 260;

  LineTable() : sourceLines(maxLines + 1) {}

  // Entries 1 to lineCount: the syntax lines without their line ends, views
  // of `storage` or of the mapped bytes of `mappedInput`, valid while the
  // input file is open.
  std::vector<std::string_view> sourceLines;
  std::size_t lineCount = 0;

  // The input file whose mapped bytes lines view, or null. Making a command
  // line checks that the file is still whole (InputFile::checkMapped), so that
  // bytes another program took away are never written as NUL bytes.
  InputFile* mappedInput = nullptr;

  // The input file, mapped or not, while it is open; null for the clipboard.
  // Once the script is written, it is checked to be unchanged.
  InputFile* inputFile = nullptr;

  // Copies of lines: those read rather than mapped, those that had NUL bytes
  // removed, the clipboard text.
  LineStorage storage;

  // The room each command line is made in, reused for the next one; sized by
  // convertLines for the longest source line. Scratch space, not content: it
  // changes while a const table is written out.
  mutable std::string commandLineRoom;
};

}  // namespace cmdwrap
