/*
 * Takes or looks for both kinds of lock without ever waiting. The fcntl lock comes first and the
 * flock lock second, and a conflict in either settles the answer.
 */
#include "system/linux/linux_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "system/linux/linux_errors.h"

namespace cmdwrap::linux_system {

bool lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  // Other errors, such as a file system without these locks, are passed over and flock is still
  // tried.
  if (::fcntl(fd, F_OFD_SETLK, &region) != 0 && (errno == EAGAIN || errno == EACCES)) {
    return false;
  }
  return ::flock(fd, (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool lockedElsewhere(int fd, const std::string& name) {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &region) == 0) {
    // The call overwrites l_type: F_UNLCK means nothing stands in the way, another value describes
    // the conflicting lock.
    if (region.l_type != F_UNLCK) return true;
  } else if (!noLocksHere(errno)) {
    failToTell(errno, name, "another program uses it");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
  if (errno == EWOULDBLOCK) return true;
  // EBADF: where flock is made of fcntl locks (NFS), which were asked above.
  if (noLocksHere(errno) || errno == EBADF) return false;
  failToTell(errno, name, "another program uses it");
}

}  // namespace cmdwrap::linux_system
