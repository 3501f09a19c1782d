#include "system/linux/linux_names.h"

#include <sys/vfs.h>

#include <algorithm>
#include <vector>

#include "system/linux/linux_errors.h"
#include "text/cp932.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::linux_system {
namespace {

constexpr long procFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC

// Whether two UTF-8 names are equal apart from the case of ASCII letters,
// which is what equal code-page-932 spellings apart from case come to: every
// other character is the same character in both encodings.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

// The entry of `folder` that the code-page-932 component names: the one entry
// equal to it apart from ASCII case, the exact spelling when there is none or
// the folder cannot be listed. A name on disk that code page 932 would change
// is never matched. Several matches leave `ambiguity` set.
std::string matchComponent(const std::string& folder, const std::string& component,
                           const std::string& name, std::string& ambiguity) {
  const auto exact = cp932ToUtf8(component);
  if (!exact) fail(FileCause::badName, component, "the name has no system spelling");
  if (component == "." || component == "..") return *exact;
  std::vector<std::string> matches;  // UTF-8
  const bool listed = listFolder(folder, [&](const std::string& entry) {
    if (equalIgnoringAsciiCase(entry, *exact) && utf8ToCp932Exact(entry)) matches.push_back(entry);
  });
  if (!listed || matches.empty()) return *exact;
  std::sort(matches.begin(), matches.end());
  if (matches.size() > 1 && ambiguity.empty()) {
    ambiguity = name + ": several entries match \"" + component + "\" apart from case:";
    for (const std::string& match : matches) ambiguity += " " + *utf8ToCp932Exact(match);
  }
  return matches.front();
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& entry) {
  if (folder.empty()) return entry;
  if (folder.back() == '/') return folder + entry;
  return folder + "/" + entry;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::pair<std::string, std::string> splitLast(const std::string& name) {
  std::size_t slash = std::string::npos;
  for (std::size_t at = 0; at < name.size(); at += cp932::charLength(name, at)) {
    if (name[at] == '/') slash = at;
  }
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

bool onProc(const std::string& path) {
  struct statfs info;
  return ::statfs(path.empty() ? "." : path.c_str(), &info) == 0 && info.f_type == procFileSystem;
}

ResolvedName resolveName(const std::string& name) {
  ResolvedName resolved;
  std::string& path = resolved.path;
  std::size_t begin = 0;
  if (!name.empty() && name[0] == '/') {
    path.assign(1, '/');  // an absolute name
    begin = 1;
  }
  while (begin <= name.size()) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string component = name.substr(begin, end - begin);
    if (!component.empty()) {
      path = joinPath(path, matchComponent(path, component, name, resolved.ambiguity));
    }
    if (end < name.size() && end + 1 == name.size()) path += '/';
    begin = end + 1;
  }
  return resolved;
}

std::string systemPath(const std::string& name) {
  ResolvedName resolved = resolveName(name);
  if (!resolved.ambiguity.empty()) throw FileFailure(FileCause::ambiguous, resolved.ambiguity);
  return std::move(resolved.path);
}

}  // namespace cmdwrap::linux_system
