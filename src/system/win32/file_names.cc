#include "system/win32/file_names.h"

#include <windows.h>

#include "system/win32/text.h"

namespace cmdwrap::win32 {
namespace {

// FileCaseSensitiveInfo and its flag, by value: the headers number the class
// differently depending on the Windows version they are set for.
constexpr auto caseSensitiveInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(23);
constexpr ULONG caseSensitiveDir = 0x1;

// Whether the folder may hold names that differ only in case: it says so,
// or it cannot tell (systems before Windows 10, other file systems, Wine).
bool mayBeCaseSensitive(const std::wstring& folder) {
  const HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  FILE_CASE_SENSITIVE_INFO info{};
  const bool told = ::GetFileInformationByHandleEx(handle, caseSensitiveInfo, &info, sizeof info);
  ::CloseHandle(handle);
  return !told || (info.Flags & caseSensitiveDir) != 0;
}

// Whether the full folder path `folder` (ending in a separator) is the root
// of a drive or of a share: C:\, \\server\share\.
bool isRoot(const std::wstring& folder) {
  if (folder.size() == 3 && folder[1] == L':') return true;
  if (folder.rfind(L"\\\\", 0) != 0) return false;
  std::size_t separators = 0;
  for (const wchar_t c : folder) separators += c == L'\\';
  return separators == 4;
}

}  // namespace

bool foundNothing(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

std::wstring placePath(const NameLookup& lookup) {
  return lookup.matches.size() == 1 ? lookup.matches.front().path : lookup.fullPath;
}

bool answersTo(std::wstring_view entry, std::wstring_view shortName, std::wstring_view name) {
  const auto same = [&](std::wstring_view a) {
    return !a.empty() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), name.data(),
                                                static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
  };
  return same(entry) || same(shortName);
}

std::string entryNames(const std::vector<FoundEntry>& matches) {
  std::string names;
  for (const FoundEntry& match : matches) {
    if (!names.empty()) names += ", ";
    names += wideToCp932Lossy(match.path.substr(match.path.find_last_of(L'\\') + 1));
  }
  return names;
}

NameLookup findEntries(const std::wstring& name) {
  NameLookup lookup;
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return lookup;  // no usable name: opening or creating it says why
  std::wstring full(size, L'\0');
  wchar_t* last = nullptr;
  const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), &last);
  if (length == 0 || length >= size) return lookup;
  full.resize(length);
  lookup.fullPath = full;
  if (last == nullptr) {
    lookup.namesFolder = true;
    return lookup;
  }
  const std::wstring folder = full.substr(0, static_cast<std::size_t>(last - full.data()));
  const std::wstring entry = full.substr(folder.size());
  // Wildcards are no name of an entry: the system refuses such a name. Its
  // lookup also takes "<", ">" and a double quote as wildcards (the old ones
  // of MS-DOS: "my weekly.sps\"" finds my weekly.sps on some systems), and
  // no entry can have them, or "|", in its name.
  if (entry.find_first_of(L"*?<>\"|") != std::wstring::npos) return lookup;

  // The system's own answer, which also knows 8.3 names.
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(full.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    lookup.matches.push_back({folder + found.cFileName, found.dwFileAttributes});
  } else if (const DWORD error = ::GetLastError(); !foundNothing(error)) {
    lookup.error = error;
    return lookup;
  }
  if (!mayBeCaseSensitive(folder)) return lookup;

  // Every entry of the folder that answers to the name apart from case.
  std::vector<FoundEntry> all;
  search = ::FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Only an empty root has no entry at all; any other folder has its "."
    // and "..", and one that shows none could not be read (Wine answers so
    // when it runs out of file descriptors).
    if (!foundNothing(error)) {
      lookup.error = error;
    } else if (error == ERROR_FILE_NOT_FOUND && !isRoot(folder)) {
      lookup.error = ERROR_CANT_ACCESS_FILE;
    }
    return lookup;
  }
  do {
    if (answersTo(found.cFileName, found.cAlternateFileName, entry)) {
      all.push_back({folder + found.cFileName, found.dwFileAttributes});
    }
  } while (::FindNextFileW(search, &found));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) {
    lookup.error = ended;
    return lookup;
  }
  if (!all.empty()) lookup.matches = std::move(all);
  return lookup;
}

}  // namespace cmdwrap::win32
