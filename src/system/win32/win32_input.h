// The input file on Windows: read, or mapped from the system's cache, and
// held against its size and times when it was opened. Another program may
// write the input, which is shared for writing; it cannot rename or delete
// it while it is open here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/files.h"
#include "system/win32/file_handles.h"
#include "system/win32/mapped_view.h"

namespace cmdwrap::win32 {

// What tells that a file was written: its size and its write and change
// times.
struct Stamp {
  std::uint64_t size;
  LONGLONG written;
  LONGLONG changed;
};

// The stamp of the file open as `handle`; nothing when the system does not
// say (GetLastError tells why).
std::optional<Stamp> stampOf(HANDLE handle);

class Win32Input : public InputFile {
 public:
  // Takes over `handle`; `opened` is the file's stamp then.
  Win32Input(HANDLE handle, Stamp opened, std::string name);

  std::uint64_t size() const override { return opened_.size; }
  std::size_t read(char* buffer, std::size_t count) override;
  void checkUnchanged() override;
  std::optional<std::string_view> map() override;
  void checkMapped() override;

 private:
  // Reads the byte at `offset` without the view: whether the file gave it,
  // and the system's error when the read failed (else 0).
  bool readByteAt(std::uint64_t offset, DWORD& error);
  [[noreturn]] void failUnread();

  Handle handle_;
  Stamp opened_;
  std::string name_;
  std::unique_ptr<MappedView> view_;  // closed before the file's handle
};

}  // namespace cmdwrap::win32
