#include "system/linux/linux_output_entry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "system/linux/linux_errors.h"
#include "system/linux/linux_files.h"
#include "system/linux/linux_leftovers.h"
#include "system/linux/linux_locks.h"
#include "system/linux/linux_names.h"
#include "system/linux/temporary_file.h"

namespace cmdwrap::linux_system {
namespace {

constexpr int maxLinkDepth = 40;  // as the system follows them

EntryIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool writable(const std::string& path, const struct stat& info) {
  if (::geteuid() == 0) return (info.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string cannotTellWhere(int error) {
  return std::string("cannot tell where the link leads: ") + describe(error);
}

// Why the symbolic link at `path` may not be replaced, or nothing when it
// may: its target is a regular file or missing, and no link on the way to it
// is an entry of /proc (whose links lead to open files, not to names).
std::optional<std::string> linkRefusal(const std::string& path) {
  std::string at = path;
  for (int depth = 0;; ++depth) {
    struct stat entry;
    if (::lstat(at.c_str(), &entry) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;  // a dangling link
      return cannotTellWhere(errno);
    }
    if (!S_ISLNK(entry.st_mode)) break;
    if (depth == maxLinkDepth) return describe(ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length < 0) return cannotTellWhere(errno);
    target.resize(static_cast<std::size_t>(length));
    const std::string next = !target.empty() && target[0] == '/' ? target : folderOf(at) + target;
    if (onProc(folderOf(at)) || onProc(folderOf(next))) {
      return "is a symbolic link into /proc, not to a regular file";
    }
    at = next;
  }
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return cannotTellWhere(errno);
  }
  if (!S_ISREG(target.st_mode)) {
    return std::string("is a symbolic link to ") + kindOf(target.st_mode) +
           ", not to a regular file";
  }
  if (onProc(path)) return "is a symbolic link into /proc, not to a regular file";
  return std::nullopt;
}

}  // namespace

LinuxEntry::LinuxEntry(const LinuxFileSystem& files, std::string name)
    : files_(files), name_(std::move(name)) {
  const ResolvedName resolved = resolveName(name_);
  path_ = resolved.path;
  ambiguity_ = resolved.ambiguity;
  if (!ambiguity_.empty()) return;
  if (::lstat(path_.c_str(), &entry_) == 0) {
    found_ = true;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != ELOOP &&
             errno != ENAMETOOLONG) {
    // Not "there is none": a folder on the way that cannot be searched, a
    // loop of links or a name too long make creating fail the same way.
    lookupError_ = errno;
  }
}

LinuxEntry::~LinuxEntry() {
  if (!kept_) removeNew();
  if (newFd_ >= 0) ::close(newFd_);
  if (oldFd_ >= 0) ::close(oldFd_);
}

bool LinuxEntry::exists() const { return found_ || !ambiguity_.empty() || lookupError_ != 0; }

EntryIdentity LinuxEntry::checkReplaceable() {
  if (!ambiguity_.empty()) throw FileFailure(FileCause::ambiguous, ambiguity_);
  if (lookupError_ != 0) failToTell(lookupError_, name_, "a file of this name exists");
  const mode_t mode = entry_.st_mode;
  if (!S_ISREG(mode) && !S_ISLNK(mode)) {
    fail(FileCause::isFolder, name_,
         S_ISDIR(mode) ? "is a folder, not a file" : "is not a regular file");
  }
  if (S_ISLNK(mode)) {
    if (const auto refusal = linkRefusal(path_)) fail(FileCause::isFolder, name_, *refusal);
  }
  // Another spelling, a hard link or a symbolic link to the input file all
  // lead to the same file.
  struct stat target;
  const bool targetFound = ::stat(path_.c_str(), &target) == 0;
  if (files_.isOpenHere({entry_.st_dev, entry_.st_ino}) ||
      (targetFound && files_.isOpenHere({target.st_dev, target.st_ino}))) {
    fail(FileCause::openHere, name_, "is the input file, which is open");
  }
  if (!S_ISREG(mode)) return identityOf(entry_);  // a link is replaced itself, never its target
  oldFd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (oldFd_ < 0) failToTell(errno, name_, "another program uses it");
  struct stat opened;
  if (::fstat(oldFd_, &opened) != 0) failToTell(errno, name_, "another program uses it");
  if (opened.st_dev != entry_.st_dev || opened.st_ino != entry_.st_ino) {
    fail(FileCause::inUse, name_, "another program replaced it meanwhile");
  }
  if (lockedElsewhere(oldFd_, name_)) fail(FileCause::inUse, name_, "in use by another program");
  if (!writable(path_, entry_)) fail(FileCause::readOnly, name_, "the file is read-only");
  return identityOf(entry_);
}

void LinuxEntry::checkCreatable() {
  if (path_.empty() || path_.back() != '/') return;
  // A name that ends in "/" names a folder, whatever is there.
  struct stat info;
  const std::string base = path_.substr(0, path_.find_last_not_of('/') + 1);
  const bool file = !base.empty() && ::stat(base.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  fail(FileCause::isFolder, name_,
       file ? "the name ends in \"/\", but what it names is a file, not a folder"
            : "the name ends in \"/\": it names a folder, not a file");
}

bool LinuxEntry::createExclusive(const std::string& temporaryName) {
  // O_EXCL also refuses to follow a symbolic link left in the way. Making
  // the file and registering it happen as one for the signal handlers.
  SignalsHeld held;
  const std::string path = folderOf(path_) + temporaryName;
  newFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (newFd_ < 0) {
    if (errno == EEXIST) return false;
    fail(errno, name_);
  }
  temporary_ = path;
  registerTemporary(temporary_);
  return true;
}

void LinuxEntry::lockNew() { lock(newFd_, F_WRLCK); }

// The permission bits, and the owner (as root) and group of the old file.
// A user may give a file only a group he belongs to; where the old group
// cannot be kept, the group's and others' rights go rather than being
// handed to another group. ACLs and extended attributes are not copied:
// the new file is another file, and carries its folder's defaults.
void LinuxEntry::keepAttributes() {
  if (oldFd_ < 0) return;  // a link is replaced by a file of its own
  struct stat old;
  if (::fstat(oldFd_, &old) != 0) fail(errno, name_);
  giveAttributes(old, newFd_);
}

void LinuxEntry::giveAttributes(const struct stat& from, int fd) {
  struct stat made;
  if (::fstat(fd, &made) != 0) fail(errno, name_);
  mode_t mode = from.st_mode & 0777;
  const bool root = ::geteuid() == 0;
  if (made.st_gid != from.st_gid || (root && made.st_uid != from.st_uid)) {
    const uid_t owner = root ? from.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, from.st_gid) != 0) mode &= 0700;
  }
  // A file system without permission bits has none to keep.
  if (::fchmod(fd, mode) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    fail(causeOf(errno), name_,
         std::string("the new file could not be given the old one's permissions: ") +
             describe(errno));
  }
}

std::optional<EntryIdentity> LinuxEntry::identify() {
  struct stat now;
  if (::lstat(path_.c_str(), &now) == 0) return identityOf(now);
  // As when the name was looked up: what makes creating the entry fail the
  // same way is no entry, and the rename reports it.
  if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP ||
      errno == ENAMETOOLONG) {
    return std::nullopt;
  }
  failToTell(errno, name_, "the file is still the one checked");
}

void LinuxEntry::renameOver(bool, const std::function<void()>& lastCheck) {
  // rename() always replaces what is there; the script file has checked
  // that it is what it may replace. A signal that came until now has set
  // its flag, which lastCheck sees; one that comes from here waits.
  {
    SignalsHeld held;
    if (lastCheck) lastCheck();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno, name_);
    forgetTemporary();
  }
  temporary_.clear();
  if (oldFd_ >= 0) ::close(std::exchange(oldFd_, -1));
}

void LinuxEntry::keepNew() {
  SignalsHeld held;
  forgetTemporary();
  kept_ = true;
}

void LinuxEntry::removeOld() {
  if (::unlink(path_.c_str()) != 0) fail(errno, name_);
  if (oldFd_ >= 0) ::close(std::exchange(oldFd_, -1));
}

// Read back from the new file, which is open for reading too, in pieces.
void LinuxEntry::copyNewToEntry() {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) fail(errno, name_);
  const auto failAndRemove = [&](int error) {
    ::close(fd);
    ::unlink(path_.c_str());
    fail(error, name_);
  };
  std::vector<char> buffer(1 << 20);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(newFd_, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failAndRemove(errno);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote =
          ::pwrite(fd, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) failAndRemove(wrote < 0 ? errno : ENOSPC);
      done += wrote;
    }
    at += got;
  }
  struct stat made;
  if (::fstat(newFd_, &made) != 0) failAndRemove(errno);
  giveAttributes(made, fd);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path_.c_str());
    fail(error, name_);
  }
}

void LinuxEntry::removeNew() {
  if (temporary_.empty()) return;
  SignalsHeld held;
  if (newFd_ >= 0) ::close(std::exchange(newFd_, -1));
  ::unlink(temporary_.c_str());
  temporary_.clear();
  forgetTemporary();
}

std::optional<FileFailure> LinuxEntry::writeAt(std::uint64_t offset,
                                               std::span<const std::string_view> parts) {
  if (newFd_ < 0) return FileFailure(FileCause::io, "the file is already closed");
  std::array<iovec, 4> vectors;
  if (parts.size() > vectors.size()) return FileFailure(FileCause::io, "too many parts to write");
  int left = static_cast<int>(parts.size());
  for (int i = 0; i < left; ++i) {
    vectors[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
  }
  iovec* next = vectors.data();
  while (left > 0) {
    const ssize_t wrote = ::pwritev(newFd_, next, left, static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return failureOf(wrote < 0 ? errno : ENOSPC);
    // A short write leaves the rest for another call.
    offset += static_cast<std::uint64_t>(wrote);
    std::size_t done = static_cast<std::size_t>(wrote);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return std::nullopt;
}

std::optional<FileFailure> LinuxEntry::truncate(std::uint64_t size) {
  if (::ftruncate(newFd_, static_cast<off_t>(size)) == 0) return std::nullopt;
  return failureOf(errno);
}

std::optional<FileFailure> LinuxEntry::reserve(std::uint64_t bytes) {
#ifdef FALLOC_FL_KEEP_SIZE
  if (::fallocate(newFd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
    return std::nullopt;
  }
  return failureOf(errno);
#else
  static_cast<void>(bytes);
  return failureOf(EOPNOTSUPP);
#endif
}

std::optional<std::uint64_t> LinuxEntry::fileSizeLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<FileFailure> LinuxEntry::close() {
  if (newFd_ < 0) return std::nullopt;
  // The file is closed whatever close() answers; EINTR is no second chance.
  if (::close(std::exchange(newFd_, -1)) == 0) return std::nullopt;
  return failureOf(errno);
}

void LinuxEntry::randomBytes(std::span<unsigned char> bytes) { files_.random()(bytes); }

std::unique_ptr<LeftoverFolder> LinuxEntry::leftoverFolder() {
  return std::make_unique<LinuxLeftoverFolder>(folderOf(path_));
}

}  // namespace cmdwrap::linux_system
