// How a name without wildcards finds its entry on Windows, resolved once so
// that every later step works on that entry: the system's own lookup
// (FindFirstFileW, which also finds an entry by its 8.3 name), and, in a
// folder that is case-sensitive or that cannot tell, a look at all its
// entries for every one that matches apart from case. A desktop user names
// files ignoring case; where several entries answer to one name, the name is
// ambiguous and no entry is picked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmdwrap::win32 {

struct FoundEntry {
  std::wstring path;         // the folder, then the entry's own (long) name
  unsigned long attributes;  // FILE_ATTRIBUTE_...
};

struct NameLookup {
  std::wstring fullPath;            // the name made a full path; empty when it cannot be
  bool namesFolder = false;         // the name ends in a separator or is a drive or a root
  bool namesDevice = false;         // the system takes the name for a device (\\.\...)
  std::vector<FoundEntry> matches;  // none, the one entry, or (ambiguous) all of them
  unsigned long error = 0;          // a system error that left the answer unknown, else 0
};

// The system calls of a lookup, apart from the making of the full path: the
// tests give the answers of systems Wine cannot play (a folder that says it
// is not case-sensitive, on an NTFS volume).
class EntrySource {
 public:
  struct Entry {
    std::wstring name;       // the entry's own (long) name
    std::wstring shortName;  // its 8.3 name, or empty
    unsigned long attributes = 0;
  };
  struct Listing {
    std::vector<Entry> entries;
    unsigned long error = 0;  // the system's error, or 0
    bool none = false;        // not even a first entry came
  };
  virtual ~EntrySource() = default;
  // The entry the full path `path` (no wildcards) finds, by its own name or
  // its 8.3 name: 0, or the system's error.
  virtual unsigned long findOne(const std::wstring& path, Entry& found) = 0;
  virtual bool mayBeCaseSensitive(const std::wstring& folder) = 0;
  // Every entry of the full folder path `folder` (ending in a separator).
  virtual Listing listAll(const std::wstring& folder) = 0;
};

// The name's entry, by the system's answers or by `source`'s. A name of the
// file's main stream, "in.sps::$DATA", names the file itself.
NameLookup findEntries(const std::wstring& name);
NameLookup findEntries(const std::wstring& name, EntrySource& source);

// `name` without a "::$DATA" at its end (in any case): the file's main
// stream is the file.
std::wstring withoutMainStream(const std::wstring& name);

// The form of the full path `path` that the W functions take at any length:
// a path of MAX_PATH characters or more (with room for a folder's entry
// names) in the \\?\ form (\\?\C:\..., \\?\UNC\server\share\...),
// which is taken as it is, any other as it is.
std::wstring longPathForm(const std::wstring& path);

// Whether a lookup that failed with `error` found nothing for certain (no
// such entry or folder, or a name no entry can have); any other failure
// leaves the answer unknown.
bool foundNothing(unsigned long error);

// The full path a new file takes to stand in the place of what the name
// found: the one entry's own, under its long name and its own case (the name
// may have been an 8.3 name or differ in case), else the name's.
std::wstring placePath(const NameLookup& lookup);

// Whether the entry named `entry` (and known by the 8.3 name `shortName`,
// which may be empty) answers to `name`, apart from case.
bool answersTo(std::wstring_view entry, std::wstring_view shortName, std::wstring_view name);

// "a.sbs, A.SBS" for the report of an ambiguous name: the entries' own names,
// in code page 932.
std::string entryNames(const std::vector<FoundEntry>& matches);

}  // namespace cmdwrap::win32
