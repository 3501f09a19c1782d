#include "system/win32/win32_files.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "script/script_file.h"
#include "system/win32/file_handles.h"
#include "system/win32/file_names.h"
#include "system/win32/text.h"
#include "system/win32/win32_input.h"
#include "system/win32/win32_output_entry.h"
#include "windows_rules/device_names.h"

namespace cmdwrap::win32 {

InputFile& Win32FileSystem::openInput(const std::string& name) {
  if (namesDevice(name)) fail(FileCause::noAccess, name, "the name is a device, not a file");
  const std::wstring wide = wideName(name);
  // The entry the name finds, and only when it finds exactly one.
  const NameLookup lookup = findEntries(wide);
  if (lookup.error != 0) {
    fail(causeOf(lookup.error), name,
         "cannot tell which file it is: " + systemMessage(lookup.error));
  }
  if (lookup.matches.size() > 1) {
    fail(FileCause::ambiguous, name,
         "several entries match the name apart from case: " + entryNames(lookup.matches));
  }
  if (lookup.namesDevice) fail(FileCause::noAccess, name, "the name is a device, not a file");
  // The entry found, else the name as a full path (or as typed, when it
  // cannot be one: opening it says why).
  const std::wstring path = longPathForm(!lookup.matches.empty()    ? lookup.matches.front().path
                                         : !lookup.fullPath.empty() ? lookup.fullPath
                                                                    : wide);
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      fail(FileCause::isFolder, name, "is a folder, not a file");
    }
    failWith(error, name);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    fail(FileCause::noAccess, name, "is a device, not a file");
  }
  const auto stamp = stampOf(file.get());
  if (!stamp) failWith(::GetLastError(), name);
  const auto identity = identityOf(file.get());
  if (!identity) failWith(::GetLastError(), name);
  inputs_.push_back(std::make_unique<Win32Input>(file.release(), *stamp, name));
  inputIdentities_.push_back(*identity);
  return *inputs_.back();
}

bool Win32FileSystem::lookup(const std::string& pattern) {
  // A device is no entry of a folder, whatever the system's lookup says.
  if (namesDevice(pattern)) return false;
  const std::wstring wide = wideName(pattern);
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (foundNothing(error)) return false;  // no match, no folder, no usable name
    fail(causeOf(error), pattern, "cannot tell what the name matches: " + systemMessage(error));
  }
  ::FindClose(search);
  return true;
}

Win32FileSystem::Identity Win32FileSystem::identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return win32::identityFrom(info);
}

bool Win32FileSystem::isOpenHere(const Identity& identity) const {
  return std::find(inputIdentities_.begin(), inputIdentities_.end(), identity) !=
         inputIdentities_.end();
}

OutputPlace& Win32FileSystem::findOutput(const std::string& name) {
  places_.push_back(std::make_unique<ScriptFile>(name, std::make_unique<Win32Entry>(*this, name)));
  return *places_.back();
}

void Win32FileSystem::closeAll() {
  // Each place closes its output (with the closing Ctrl-Z) and removes a
  // temporary file that is not in place.
  places_.clear();
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::win32

namespace cmdwrap {

// The bytes of the temporary names, from the system's preferred random
// number generator.
void systemRandomBytes(std::span<unsigned char> bytes) {
  const LONG status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw FileFailure(FileCause::io,
                      std::string("the system's random source failed (status ") + code + ")");
  }
}

}  // namespace cmdwrap
