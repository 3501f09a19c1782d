// Handles of files on Windows: closed when they go out of scope, the
// identity of the file one is open to, and opening an entry only to look at
// it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "system/output_entry.h"

namespace cmdwrap::win32 {

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// The identity GetFileInformationByHandle tells of: the serial number of
// the file's volume and its index there (unique on its volume only).
EntryIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info);

// The identity of the file open as `handle`; nothing when the system does
// not say (GetLastError tells why).
std::optional<EntryIdentity> identityOf(HANDLE handle);

// Opens an existing entry only to look at it: no read, write or delete
// access, so that no program's sharing mode stands in the way.
Handle openToLook(const std::wstring& name, bool followLinks);

// Removes the file open as `handle` and closes it.
void discard(Handle& handle);

}  // namespace cmdwrap::win32
