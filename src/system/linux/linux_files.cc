/*
 * Opens and locks input files, answers wildcard lookups and hands out output places, keeping
 * ownership of all of them until closeAll. Names pass through systemPath before they reach the
 * system. The device and inode of each opened input are recorded, so isOpenHere can recognise that
 * file when it is reached by another name.
 */
#include "system/linux/linux_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "script/script_file.h"
#include "system/linux/linux_errors.h"
#include "system/linux/linux_input.h"
#include "system/linux/linux_locks.h"
#include "system/linux/linux_names.h"
#include "system/linux/linux_output_entry.h"
#include "text/cp932.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::linux_system {

InputFile& LinuxFileSystem::openInput(const std::string& name) {
  const std::string path = systemPath(name);
  // Non-blocking, so that a FIFO named as input cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(errno, name);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    fail(error, name);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(S_ISDIR(info.st_mode) ? FileCause::isFolder : FileCause::noAccess, name,
         S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
  }
  // A shared lock: other readers are welcome, a writer that locks is not.
  if (!lock(fd, F_RDLCK)) {
    ::close(fd);
    fail(FileCause::inUse, name, "in use by another program");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The input takes over the descriptor here, so the failure paths above close it themselves.
  // Holding it by pointer keeps the returned reference valid when the vector grows.
  inputs_.push_back(std::make_unique<LinuxInput>(fd, info, name, path));
  inputIdentities_.push_back({info.st_dev, info.st_ino});
  return *inputs_.back();
}

bool LinuxFileSystem::lookup(const std::string& pattern) {
  if (!cp932::hasWildcard(pattern)) {
    struct stat info;
    // lstat does not follow a link, so a symbolic link with a missing target still counts as
    // found.
    return ::lstat(systemPath(pattern).c_str(), &info) == 0;
  }
  const auto [folder, last] = splitLast(pattern);
  const std::string folderPath = folder.empty() ? "" : systemPath(folder);
  bool found = false;
  listFolder(folderPath, [&, &last = last](const std::string& entry) {
    if (found) return;
    // An entry with no exact code-page-932 spelling converts to nothing and so never matches.
    const auto converted = utf8ToCp932Exact(entry);
    found = converted && cp932::matchesPattern(last, *converted);
  });
  return found;
}

OutputPlace& LinuxFileSystem::findOutput(const std::string& name) {
  places_.push_back(std::make_unique<ScriptFile>(name, std::make_unique<LinuxEntry>(*this, name)));
  return *places_.back();
}

bool LinuxFileSystem::isOpenHere(const Identity& identity) const {
  return std::find(inputIdentities_.begin(), inputIdentities_.end(), identity) !=
         inputIdentities_.end();
}

void LinuxFileSystem::closeAll() {
  // Each place closes its output (with the closing Ctrl-Z) and removes a
  // temporary file that is not in place.
  places_.clear();
  // References that openInput returned are dangling from here on. The identities go too, or
  // isOpenHere would still report closed files.
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::linux_system
