#include "system/win32/win32_input.h"

#include <winternl.h>  // after windows.h, whose types it uses

#include <algorithm>

#include "system/win32/text.h"
#include "system/win32/win32_errors.h"

namespace cmdwrap::win32 {

std::optional<Stamp> stampOf(HANDLE handle) {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(handle, &size)) {
    return std::nullopt;
  }
  return Stamp{static_cast<std::uint64_t>(size.QuadPart), basic.LastWriteTime.QuadPart,
               basic.ChangeTime.QuadPart};
}

Win32Input::Win32Input(HANDLE handle, Stamp opened, std::string name)
    : handle_(handle), opened_(opened), name_(std::move(name)) {}

std::size_t Win32Input::read(char* buffer, std::size_t count) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handle_.get(), buffer, wanted, &got, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    failWith(error, name_);
  }
  return got;
}

void Win32Input::checkUnchanged() {
  const auto now = stampOf(handle_.get());
  if (!now) {
    const DWORD error = ::GetLastError();
    fail(causeOf(error), name_, "cannot tell whether the input changed: " + systemMessage(error));
  }
  if (now->size < opened_.size) {
    fail(FileCause::changed, name_,
         "input past end of file: another program made it shorter while it was read");
  }
  if (now->size > opened_.size) {
    fail(FileCause::changed, name_,
         "the input changed while it was read; it grew from " + std::to_string(opened_.size) +
             " to " + std::to_string(now->size) + " bytes");
  }
  if (now->written != opened_.written || now->changed != opened_.changed) {
    fail(FileCause::changed, name_,
         "the input changed while it was read; another program wrote it");
  }
}

// Mapped rather than read, as on Linux: the lines are views of the system's
// cache, with no copy. A file system that gives fewer bytes than the file's
// size (a network share, a FUSE file system) would leave the rest of a view
// zero pages with no fault, and a file whose reads fail may fail so for a
// while: a file that does not give its last byte now is read instead, and
// the reads report what it gives.
std::optional<std::string_view> Win32Input::map() {
  if (!view_) {
    if (DWORD error; opened_.size == 0 || !readByteAt(opened_.size - 1, error)) {
      return std::nullopt;
    }
    view_ = MappedView::map(handle_.get(), opened_.size);
  }
  if (!view_) return std::nullopt;
  return view_->bytes();
}

void Win32Input::checkMapped() {
  if (!view_) return;
  LARGE_INTEGER now{};
  if (!::GetFileSizeEx(handle_.get(), &now)) failWith(::GetLastError(), name_);
  if (static_cast<std::uint64_t>(now.QuadPart) < opened_.size) {
    fail(FileCause::changed, name_,
         "input past end of file: another program made it shorter while it was read");
  }
  if (view_->lost()) failUnread();
}

bool Win32Input::readByteAt(std::uint64_t offset, DWORD& error) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  char byte;
  DWORD got = 0;
  error = ::ReadFile(handle_.get(), &byte, 1, &got, &at) ? 0 : ::GetLastError();
  if (error == ERROR_HANDLE_EOF) error = 0;
  return got == 1;
}

// A read of the view failed: the disk or the network could not give a page.
// The page read again gives the system's reason; one that reads now failed
// only for the moment, and the in-page error's own status, when there was
// one, says why.
void Win32Input::failUnread() {
  if (DWORD error; !readByteAt(view_->firstLost(), error) && error != 0) {
    fail(causeOf(error), name_, reasonFor(error) + " (a part of it could not be read)");
  }
  if (const long status = view_->lostStatus()) {
    const DWORD error = ::RtlNtStatusToDosError(status);
    if (error != ERROR_MR_MID_NOT_FOUND) {
      fail(causeOf(error), name_, reasonFor(error) + " (a part of it could not be read)");
    }
  }
  fail(FileCause::io, name_, "a part of the input could not be read");
}

}  // namespace cmdwrap::win32
