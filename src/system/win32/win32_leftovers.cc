/*
 * Lists a folder once and answers later questions from that listing: look() gives facts as old as
 * the last entries() call that saw the name, and nothing for a name not listed. lock() goes to the
 * disk instead and leaves its handle in held_, through which remove() deletes and which release()
 * closes, so one entry is held at a time.
 */
#include "system/win32/win32_leftovers.h"

#include <chrono>

namespace cmdwrap::win32 {

std::vector<std::string> Win32LeftoverFolder::entries() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileExW((folder_ + L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be listed gives the same empty list as one with no usable names.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // cmdwrap's names are ASCII; no other name can be one of them.
    std::string name;
    for (const wchar_t* c = data.cFileName; *c != 0; ++c) {
      if (*c >= 128) {
        name.clear();
        break;
      }
      name += static_cast<char>(*c);
    }
    if (!name.empty()) {
      names.push_back(name);
      found_[name] = data;
    }
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return names;
}

std::optional<EntryFacts> Win32LeftoverFolder::look(const std::string& name) {
  const auto entry = found_.find(name);
  if (entry == found_.end()) return std::nullopt;
  const DWORD attributes = entry->second.dwFileAttributes;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
  };
  // FILETIME counts 100 ns ticks, so 25,000,000 ticks give 2 seconds; a write time ahead of the
  // clock by a second or more gives a negative age.
  const long long age = (ticks(now) - ticks(entry->second.ftLastWriteTime)) / 10000000;
  // The file's owner is for Windows' own permissions to judge: the open
  // for deleting fails where the user may not delete it.
  return EntryFacts{(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_DEVICE)) == 0,
                    true, std::chrono::seconds(age),
                    entry->second.nFileSizeHigh != 0 || entry->second.nFileSizeLow != 0};
}

EntryLock Win32LeftoverFolder::lock(const std::string& name) {
  // Closed first, since our own unshared handle would make a second lock of the same name report
  // held.
  release();
  const std::wstring path = folder_ + std::wstring(name.begin(), name.end());
  // A link is opened itself, not its target, so the attribute check below can refuse it.
  held_.reset(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held_.valid()) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? EntryLock::held : EntryLock::other;
  }
  BY_HANDLE_FILE_INFORMATION info;
  // Asked again of the handle, because the entry may have been replaced since the listing.
  if (::GetFileType(held_.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(held_.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    release();
    return EntryLock::other;
  }
  return EntryLock::taken;
}

}  // namespace cmdwrap::win32
