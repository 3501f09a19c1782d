/*
 * Examines one directory entry at a time so that a leftover temporary file can be locked and then
 * deleted. The calls build on each other: look stores the entry's state in seen_, lock opens the
 * name and accepts only that same file, and remove compares against seen_ once more before
 * unlinking. At most one descriptor is held, and release closes it together with its lock.
 */
#include "system/linux/linux_leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "system/linux/linux_errors.h"
#include "system/linux/linux_names.h"

namespace cmdwrap::linux_system {

std::vector<std::string> LinuxLeftoverFolder::entries() {
  std::vector<std::string> names;
  listFolder(folder_, [&](const std::string& entry) { names.push_back(entry); });
  return names;
}

std::optional<EntryFacts> LinuxLeftoverFolder::look(const std::string& name) {
  if (::lstat(joinPath(folder_, name).c_str(), &seen_) != 0) return std::nullopt;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The age is in whole seconds: a file modified at 940 and looked at when the clock says 1000 is
  // 60 seconds old. A modification time in the future gives a negative age.
  return EntryFacts{S_ISREG(seen_.st_mode), seen_.st_uid == ::geteuid(),
                    std::chrono::seconds(now.tv_sec - seen_.st_mtim.tv_sec), seen_.st_size != 0};
}

EntryLock LinuxLeftoverFolder::lock(const std::string& name) {
  release();
  fd_ = ::open(joinPath(folder_, name).c_str(),
               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  // The name may have been given to another file since look, so device and inode must agree before
  // the lock means anything.
  if (fd_ < 0 || ::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != seen_.st_dev || opened.st_ino != seen_.st_ino) {
    release();
    return EntryLock::other;
  }
  // A run holds both kinds of lock on its file: an open-file-description
  // lock asked about, and a flock lock taken.
  struct flock region {};
  // A write lock conflicts with read and write locks alike, so asking for one finds both. The
  // zeroed length covers the file to its end.
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  // Asked rather than taken, because a write lock of this kind needs a descriptor open for writing
  // and this one is read-only.
  if (::fcntl(fd_, F_OFD_GETLK, &region) != 0) {
    const EntryLock answer = noLocksHere(errno) ? EntryLock::noLocks : EntryLock::other;
    release();
    return answer;
  }
  if (region.l_type != F_UNLCK) {
    release();
    return EntryLock::held;
  }
  // On success fd_ stays open, since closing it would drop the lock; remove or release ends it.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return EntryLock::taken;
  const EntryLock answer = errno == EWOULDBLOCK                   ? EntryLock::held
                           : noLocksHere(errno) || errno == EBADF ? EntryLock::noLocks
                                                                  : EntryLock::other;
  release();
  return answer;
}

void LinuxLeftoverFolder::remove(const std::string& name) {
  // Only while the name still leads to the file held.
  struct stat now;
  const std::string path = joinPath(folder_, name);
  if (fd_ >= 0 && ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen_.st_dev &&
      now.st_ino == seen_.st_ino) {
    ::unlink(path.c_str());
  }
  release();
}

void LinuxLeftoverFolder::release() {
  // Setting fd_ to -1 makes a second call harmless, as when the destructor follows remove.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace cmdwrap::linux_system
