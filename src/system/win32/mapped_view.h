// A file's bytes mapped read-only into memory, safe against a read of the
// view that the file cannot give: a page the file no longer has (Windows
// refuses to shorten a file while a view of it exists, but a network share
// may let another program cut it) or a page the disk or the network could
// not read. Windows raises EXCEPTION_IN_PAGE_ERROR for such a read; Wine
// raises an access violation at the same address. Nothing of this program
// writes to its read-only view or runs code there, so either exception on a
// read inside the view comes from the file. A vectored handler then puts
// zero pages in place of the whole view and lets the read go on, so that the
// bytes lost read as NUL bytes and lost() says what happened; any other
// exception goes on to the handlers after it, and a program fault elsewhere
// still ends the program as one. One file is mapped at a time.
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
  // Whether pages were lost: a read of the view failed.
  bool lost() const;
  // The offset in the file of the read that failed first, when lost().
  std::uint64_t firstLost() const;
  // The system's status for that failure, as an in-page error tells it;
  // 0 when it told none (an access violation, as Wine raises).
  long lostStatus() const;

 private:
  MappedView(char* begin, std::size_t size, void* handler)
      : begin_(begin), size_(size), handler_(handler) {}

  char* begin_;
  std::size_t size_;
  void* handler_;
};

// Whether the exception `record` is a failed read of the view of `length`
// bytes at `begin`: an in-page error there, or an access violation of a read
// there. A write or an execution there, and anything outside it, is not.
bool isFailedReadOfView(const EXCEPTION_RECORD& record, const char* begin, std::size_t length);

}  // namespace cmdwrap::win32
