// A file's bytes mapped read-only into memory, safe against the file being
// cut while it is mapped. Windows refuses to shorten a file while a view of
// it exists, but not every file system keeps to that (a network share, or
// Wine, may let another program cut it): a read of a page the file no
// longer has then raises EXCEPTION_IN_PAGE_ERROR. For the mapped range a
// vectored handler puts zero pages in place of the whole view and lets the
// read go on, so that the bytes lost read as NUL bytes and lost() says what
// happened; any other exception goes on to the handlers after it. One file is
// mapped at a time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace cmdwrap::win32 {

class MappedView {
 public:
  // Maps the first `size` bytes of the open file `file` (opened with read
  // access); null when there is nothing to map, the system cannot map it
  // (the file is shorter than `size` by now, for one), or another file is
  // mapped.
  static std::unique_ptr<MappedView> map(HANDLE file, std::uint64_t size);
  ~MappedView();
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  std::string_view bytes() const { return {begin_, size_}; }
  // Whether pages were lost: the file became shorter while it was mapped.
  bool lost() const;

 private:
  MappedView(char* begin, std::size_t size, void* handler)
      : begin_(begin), size_(size), handler_(handler) {}

  char* begin_;
  std::size_t size_;
  void* handler_;
};

}  // namespace cmdwrap::win32
