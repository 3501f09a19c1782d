// A file's bytes mapped read-only into memory, safe against the file being
// cut while it is mapped. Reading a page the file no longer has raises
// SIGBUS, and so does a page the system cannot read (a disk error); for the
// mapped range the handler puts zero pages in place of the rest of the
// mapping and lets the read go on, so that the bytes lost read as NUL bytes
// and lost() says what happened. Any other SIGBUS gets the
// handling it would have had. One file is mapped at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace cmdwrap::linux_system {

class MappedFile {
 public:
  // Maps the first `size` bytes of the open file `fd`; null when there is
  // nothing to map, the system cannot map it, or another file is mapped.
  static std::unique_ptr<MappedFile> map(int fd, std::uint64_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {begin_, size_}; }
  // Whether pages were lost: the file became shorter while it was mapped,
  // or a page of it could not be read (a disk error).
  bool lost() const;
  // The offset in the file of the first page lost, when lost().
  std::uint64_t firstLost() const;

 private:
  MappedFile(char* begin, std::size_t size, std::size_t length)
      : begin_(begin), size_(size), length_(length) {}

  char* begin_;
  std::size_t size_;
  std::size_t length_;  // whole pages
};

}  // namespace cmdwrap::linux_system
