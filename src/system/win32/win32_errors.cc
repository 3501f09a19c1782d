/*
 * Sorts Win32 error codes into the program's causes and pairs each with a readable reason. Callers
 * pass the code in, so they must save GetLastError's value before another system call replaces it.
 */
#include "system/win32/win32_errors.h"

#include <windows.h>

#include "system/win32/text.h"

namespace cmdwrap::win32 {

FileCause causeOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return FileCause::notFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
      return FileCause::noAccess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Windows refuses to shorten a file while a view of it is mapped, so this too means in use.
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED:
      return FileCause::inUse;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return FileCause::badName;
    case ERROR_WRITE_PROTECT:
      return FileCause::readOnly;
    case noSuchDevice:
      return FileCause::isFolder;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileCause::exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return FileCause::noSpace;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return FileCause::unsupported;
    // Any code not listed, 0 included, still gets a cause.
    default:
      return FileCause::io;
  }
}

std::string reasonFor(unsigned long error) {
  return error == noSuchDevice ? "is a device, not a file" : systemMessage(error);
}

FileFailure failureOf(unsigned long error) { return FileFailure(causeOf(error), reasonFor(error)); }

void fail(FileCause cause, const std::string& name, const std::string& why) {
  throw FileFailure(cause, name + ": " + why);
}

void failWith(unsigned long error, const std::string& name) {
  // For ERROR_SHARING_VIOLATION on "a.txt" this throws inUse with "a.txt: " before the system's
  // message.
  fail(causeOf(error), name, reasonFor(error));
}

// The conversion is strict because a "?" in place of a bad byte would act as a wildcard in a
// FindFirstFileW search.
std::wstring wideName(const std::string& name) {
  const auto wide = cp932ToWide(name);
  if (!wide) fail(FileCause::badName, name, "the name is not code page 932 text");
  return *wide;
}

}  // namespace cmdwrap::win32
