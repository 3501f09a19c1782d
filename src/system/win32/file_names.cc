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
  const HANDLE handle = ::CreateFileW(longPathForm(folder).c_str(), FILE_READ_ATTRIBUTES,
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

std::wstring withoutMainStream(const std::wstring& name) {
  constexpr std::wstring_view mainStream = L"::$DATA";
  if (name.size() <= mainStream.size()) return name;
  const std::wstring_view end = std::wstring_view(name).substr(name.size() - mainStream.size());
  const bool same =
      ::CompareStringOrdinal(end.data(), static_cast<int>(end.size()), mainStream.data(),
                             static_cast<int>(mainStream.size()), TRUE) == CSTR_EQUAL;
  return same ? name.substr(0, name.size() - mainStream.size()) : name;
}

std::wstring longPathForm(const std::wstring& path) {
  // The longest path the W functions take as it is, less the room a
  // folder's path keeps for an 8.3 entry name.
  constexpr std::size_t plainLength = MAX_PATH - 12;
  if (path.size() < plainLength) return path;
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0 &&
      path.rfind(L"\\\\.\\", 0) != 0) {
    return L"\\\\?\\UNC\\" + path.substr(2);
  }
  return path;
}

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

namespace {

// The system's answers.
class SystemEntries final : public EntrySource {
 public:
  unsigned long findOne(const std::wstring& path, Entry& found) override {
    WIN32_FIND_DATAW data;
    const HANDLE search = ::FindFirstFileW(longPathForm(path).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::FindClose(search);
    found = entryOf(data);
    return 0;
  }

  bool mayBeCaseSensitive(const std::wstring& folder) override {
    return win32::mayBeCaseSensitive(folder);
  }

  Listing listAll(const std::wstring& folder) override {
    Listing listing;
    WIN32_FIND_DATAW data;
    const HANDLE search = ::FindFirstFileW(longPathForm(folder + L"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      listing.error = ::GetLastError();
      listing.none = true;
      return listing;
    }
    do {
      listing.entries.push_back(entryOf(data));
    } while (::FindNextFileW(search, &data));
    const DWORD ended = ::GetLastError();
    ::FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) listing.error = ended;
    return listing;
  }

 private:
  static Entry entryOf(const WIN32_FIND_DATAW& data) {
    return {data.cFileName, data.cAlternateFileName, data.dwFileAttributes};
  }
};

}  // namespace

NameLookup findEntries(const std::wstring& name) {
  SystemEntries system;
  return findEntries(name, system);
}

NameLookup findEntries(const std::wstring& typed, EntrySource& source) {
  NameLookup lookup;
  const std::wstring name = withoutMainStream(typed);
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return lookup;  // no usable name: opening or creating it says why
  std::wstring full(size, L'\0');
  wchar_t* last = nullptr;
  const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), &last);
  if (length == 0 || length >= size) return lookup;
  full.resize(length);
  lookup.fullPath = full;
  // A name the system takes for a device (CONOUT$.x, under Wine) is no
  // file's, wherever it is.
  if (full.rfind(L"\\\\.\\", 0) == 0) {
    lookup.namesDevice = true;
    return lookup;
  }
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

  // The system's own answer, which also knows 8.3 names: the entry under
  // its own long name.
  EntrySource::Entry found;
  if (const unsigned long error = source.findOne(full, found); error == 0) {
    lookup.matches.push_back({folder + found.name, found.attributes});
  } else if (!foundNothing(error)) {
    lookup.error = error;
    return lookup;
  }
  if (!source.mayBeCaseSensitive(folder)) return lookup;

  // Every entry of the folder that answers to the name apart from case.
  const EntrySource::Listing listing = source.listAll(folder);
  if (listing.none) {
    // Only an empty root has no entry at all; any other folder has its "."
    // and "..", and one that shows none could not be read (Wine answers so
    // when it runs out of file descriptors).
    if (!foundNothing(listing.error)) {
      lookup.error = listing.error;
    } else if (listing.error == ERROR_FILE_NOT_FOUND && !isRoot(folder)) {
      lookup.error = ERROR_CANT_ACCESS_FILE;
    }
    return lookup;
  }
  if (listing.error != 0) {
    lookup.error = listing.error;
    return lookup;
  }
  std::vector<FoundEntry> all;
  for (const EntrySource::Entry& each : listing.entries) {
    if (answersTo(each.name, each.shortName, entry)) {
      all.push_back({folder + each.name, each.attributes});
    }
  }
  if (!all.empty()) lookup.matches = std::move(all);
  return lookup;
}

}  // namespace cmdwrap::win32
