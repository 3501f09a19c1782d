// Names on Linux: code-page-932 names found the way a desktop file system
// finds them. A path component is matched ignoring ASCII case, comparing
// names as code page 932, and a name that several entries of a folder match
// apart from case is refused rather than guessed.
#pragma once

#include <dirent.h>

#include <string>
#include <utility>

namespace cmdwrap::linux_system {

// A code-page-932 name resolved into a system path (UTF-8): each component
// is the entry of its folder that matches it apart from ASCII case (its exact
// spelling when the folder cannot be listed); components that do not exist
// are taken as they are. `ambiguity`, when not empty, is the reason to refuse
// the name: several entries of a folder match one component.
struct ResolvedName {
  std::string path;
  std::string ambiguity;
};

// Throws FileFailure (badName) for a name that has no UTF-8 spelling.
ResolvedName resolveName(const std::string& name);

// The system path of a name; throws FileFailure (badName, or ambiguous when
// several entries match it).
std::string systemPath(const std::string& name);

// `entry` inside `folder` (a system path, "" for the current folder).
std::string joinPath(const std::string& folder, const std::string& entry);

// The folder part of a system path, with its "/": "" for a bare name.
std::string folderOf(const std::string& path);

// Splits a code-page-932 name at its last "/" into folder and last part.
std::pair<std::string, std::string> splitLast(const std::string& name);

// Whether the folder `path` is in /proc, whose links lead to open files,
// not to names.
bool onProc(const std::string& path);

// Calls `visit(utf8Name)` for each entry of `folder`, "." and ".." left
// out; false when the folder cannot be listed.
template <typename Visit>
bool listFolder(const std::string& folder, Visit visit) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
  ::closedir(dir);
  return true;
}

}  // namespace cmdwrap::linux_system
