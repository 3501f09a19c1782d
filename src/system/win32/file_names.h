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
  std::vector<FoundEntry> matches;  // none, the one entry, or (ambiguous) all of them
  unsigned long error = 0;          // a system error that left the answer unknown, else 0
};

NameLookup findEntries(const std::wstring& name);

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
