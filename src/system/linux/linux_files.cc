#include "system/linux/linux_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "system/linux/mapped_file.h"
#include "system/linux/temporary_file.h"
#include "text/cp932.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::linux_system {
namespace {

constexpr char closingByte = '\x1a';
constexpr long procFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
constexpr int maxLinkDepth = 40;         // as the system follows them

FileCause causeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileCause::notFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
      return FileCause::noAccess;
    case ENAMETOOLONG:
    case EILSEQ:
      return FileCause::badName;
    case EISDIR:
      return FileCause::isFolder;
    case EROFS:
      return FileCause::readOnly;
    case EEXIST:
      return FileCause::exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileCause::noSpace;
    default:
      return FileCause::io;
  }
}

std::string describe(int error) {
  return error == ENAMETOOLONG
             ? "a folder or file name in it is longer than the system allows (255 bytes)"
             : std::strerror(error);
}

[[noreturn]] void fail(int error, const std::string& name) {
  throw FileFailure(causeOf(error), name + ": " + describe(error));
}

[[noreturn]] void fail(FileCause cause, const std::string& name, const std::string& why) {
  throw FileFailure(cause, name + ": " + why);
}

// A question about a file the system did not answer: never taken as "no".
[[noreturn]] void failToTell(int error, const std::string& name, const char* question) {
  fail(causeOf(error), name,
       std::string("cannot tell whether ") + question + ": " + describe(error));
}

// Whether `error` says the file system keeps no locks: then no program can
// hold one there either.
bool noLocksHere(int error) { return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP; }

std::string joinPath(const std::string& folder, const std::string& entry) {
  if (folder.empty()) return entry;
  if (folder.back() == '/') return folder + entry;
  return folder + "/" + entry;
}

// The folder part of a system path, with its "/": "" for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool onProc(const std::string& path) {
  struct statfs info;
  return ::statfs(path.empty() ? "." : path.c_str(), &info) == 0 && info.f_type == procFileSystem;
}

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

// Splits a code-page-932 name at its last "/" into folder and last part.
std::pair<std::string, std::string> splitLast(const std::string& name) {
  std::size_t slash = std::string::npos;
  for (std::size_t at = 0; at < name.size(); at += cp932::charLength(name, at)) {
    if (name[at] == '/') slash = at;
  }
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// Open-file-description locks and flock(2) locks say which files a program
// holds; cmdwrap takes both, so that programs using either see it. A file
// system without locks leaves the files unlocked.
bool lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &region) != 0 && (errno == EAGAIN || errno == EACCES)) {
    return false;
  }
  return ::flock(fd, (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Whether another program holds a lock of either kind on the open file `fd`;
// throws FileFailure when that cannot be told. Leaves a flock lock of this
// program's on the file, which lasts until `fd` is closed.
bool lockedElsewhere(int fd, const std::string& name) {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &region) == 0) {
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

// Why the symbolic link at `path` may not be replaced, or "" when it may:
// its target is a regular file or missing, and no link on the way to it is
// an entry of /proc (whose links lead to open files, not to names).
std::string linkRefusal(const std::string& path) {
  std::string at = path;
  for (int depth = 0;; ++depth) {
    struct stat entry;
    if (::lstat(at.c_str(), &entry) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return "";  // a dangling link
      return std::string("cannot tell where the link leads: ") + describe(errno);
    }
    if (!S_ISLNK(entry.st_mode)) break;
    if (depth == maxLinkDepth) return describe(ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length < 0) return std::string("cannot tell where the link leads: ") + describe(errno);
    target.resize(static_cast<std::size_t>(length));
    const std::string next = !target.empty() && target[0] == '/' ? target : folderOf(at) + target;
    if (onProc(folderOf(at)) || onProc(folderOf(next))) {
      return "is a symbolic link into /proc, not to a regular file";
    }
    at = next;
  }
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "";
    return std::string("cannot tell where the link leads: ") + describe(errno);
  }
  if (!S_ISREG(target.st_mode)) {
    return std::string("is a symbolic link to ") + kindOf(target.st_mode) +
           ", not to a regular file";
  }
  if (onProc(path)) return "is a symbolic link into /proc, not to a regular file";
  return "";
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The output's folder as the removal of leftovers sees it: entries looked
// at with lstat, opened without following a link and without waiting, and
// locked the way a run locks its temporary file.
class LinuxLeftoverFolder : public LeftoverFolder {
 public:
  explicit LinuxLeftoverFolder(std::string folder) : folder_(std::move(folder)) {}
  ~LinuxLeftoverFolder() override { release(); }

  std::vector<std::string> entries() override {
    std::vector<std::string> names;
    listFolder(folder_, [&](const std::string& entry) { names.push_back(entry); });
    return names;
  }

  std::optional<EntryFacts> look(const std::string& name) override {
    if (::lstat(joinPath(folder_, name).c_str(), &seen_) != 0) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return EntryFacts{S_ISREG(seen_.st_mode), seen_.st_uid == ::geteuid(),
                      std::chrono::seconds(now.tv_sec - seen_.st_mtim.tv_sec)};
  }

  EntryLock lock(const std::string& name) override {
    release();
    fd_ = ::open(joinPath(folder_, name).c_str(),
                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd_ < 0 || ::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != seen_.st_dev || opened.st_ino != seen_.st_ino) {
      release();
      return EntryLock::other;
    }
    // A run holds both kinds of lock on its file: an open-file-description
    // lock asked about, and a flock lock taken.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_GETLK, &region) != 0) {
      const EntryLock answer = noLocksHere(errno) ? EntryLock::noLocks : EntryLock::other;
      release();
      return answer;
    }
    if (region.l_type != F_UNLCK) {
      release();
      return EntryLock::held;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return EntryLock::taken;
    const EntryLock answer = errno == EWOULDBLOCK                   ? EntryLock::held
                             : noLocksHere(errno) || errno == EBADF ? EntryLock::noLocks
                                                                    : EntryLock::other;
    release();
    return answer;
  }

  void remove(const std::string& name) override {
    // Only while the name still leads to the file held.
    struct stat now;
    const std::string path = joinPath(folder_, name);
    if (fd_ >= 0 && ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen_.st_dev &&
        now.st_ino == seen_.st_ino) {
      ::unlink(path.c_str());
    }
    release();
  }

  void release() override {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  std::string folder_;
  struct stat seen_ {};
  int fd_ = -1;
};

// Removes the temporary files that earlier runs left in `folder` and no run
// holds; whatever fails there is left as it is.
void removeLeftoversIn(const std::string& folder) {
  LinuxLeftoverFolder leftovers(folder);
  removeLeftovers(leftovers);
}

class LinuxInput : public InputFile {
 public:
  LinuxInput(int fd, const struct stat& opened, std::string name, std::string path)
      : fd_(fd), opened_(opened), name_(std::move(name)), path_(std::move(path)) {}
  ~LinuxInput() override { ::close(fd_); }
  std::uint64_t size() const override { return static_cast<std::uint64_t>(opened_.st_size); }
  std::size_t read(char* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, count);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) fail(errno, name_);
    }
  }

  // Mapped rather than read: the pages of the system's cache become the
  // lines, with no copy and no new memory for them.
  std::optional<std::string_view> map() override {
    if (!mapping_) mapping_ = MappedFile::map(fd_, size());
    if (!mapping_) return std::nullopt;
    return mapping_->bytes();
  }

  void checkMapped() override {
    if (!mapping_) return;
    struct stat now;
    if (::fstat(fd_, &now) != 0) fail(errno, name_);
    int rereadError = 0;
    if (mapping_->lost()) {
      // The page that was lost, read again, says whether it is gone or unreadable.
      char byte;
      if (::pread(fd_, &byte, 1, static_cast<off_t>(mapping_->firstLost())) < 0) {
        rereadError = errno;
      }
    }
    if (auto failure =
            mappedInputFailure(name_, mapping_->lost(), static_cast<std::uint64_t>(now.st_size),
                               size(), rereadError)) {
      throw *failure;
    }
  }

  void checkUnchanged() override {
    struct stat now;
    if (::fstat(fd_, &now) != 0) fail(errno, name_);
    std::optional<struct stat> byName;
    struct stat info;
    if (::stat(path_.c_str(), &info) == 0) {
      byName = info;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      failToTell(errno, name_, "the input changed while it was read");
    }
    if (auto failure = inputChange(name_, opened_, now, byName)) throw *failure;
  }

 private:
  int fd_;
  struct stat opened_;
  std::string name_;
  std::string path_;
  std::unique_ptr<MappedFile> mapping_;
};

class LinuxOutput : public OutputFile {
 public:
  LinuxOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // The closing byte marks the end of the script, whatever ended the run.
  ~LinuxOutput() override { closeQuietly(); }

  void writeLine(std::string_view line) override {
    static constexpr char lineEnd[] = "\r\n";
    if (fd_ < 0) fail(FileCause::io, name_, "the file is already closed");
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()},
                      {const_cast<char*>(lineEnd), 2}};
    iovec* next = parts;
    int left = 2;
    while (left > 0) {
      const ssize_t wrote = ::writev(fd_, next, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) failWithWholeLines(wrote < 0 ? errno : ENOSPC);
      // A short write leaves the rest for another call.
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
    whole_ += line.size() + 2;
  }

  // Set aside as blocks of the file beyond its end: ext4, for one, then
  // skips its reservation for every page written, which is most of a large
  // script's time in the system.
  void reserve(std::uint64_t bytes) override {
#ifdef FALLOC_FL_KEEP_SIZE
    if (fd_ < 0 || bytes <= whole_) return;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
      reserved_ = std::max(reserved_, bytes);
    }
#else
    static_cast<void>(bytes);
#endif
  }

  void finish() override {
    if (fd_ < 0 || finished_) return;
    if (const int error = writeClosingByte()) {
      fail(causeOf(error), name_,
           std::string(std::strerror(error)) + "; the closing Ctrl-Z could not be written");
    }
  }

  void close() override {
    if (fd_ < 0) return;
    const int closing = finished_ ? 0 : writeClosingByte();
    // The file is closed whatever close() answers; EINTR is no second chance.
    if (::close(std::exchange(fd_, -1)) != 0) {
      fail(causeOf(errno), name_,
           std::string(std::strerror(errno)) +
               ": the file system did not confirm that it stored the script");
    }
    if (closing != 0) {
      fail(causeOf(closing), name_,
           std::string(std::strerror(closing)) + "; the closing Ctrl-Z could not be written");
    }
  }

 private:
  // Writes the closing byte after the last whole line; the error of that
  // write, or 0.
  int writeClosingByte() {
    finished_ = true;
    for (;;) {
      const ssize_t wrote = ::pwrite(fd_, &closingByte, 1, static_cast<off_t>(whole_));
      if (wrote == 1) {
        giveBackRoom(whole_ + 1);
        return 0;
      }
      if (wrote < 0 && errno == EINTR) continue;
      giveBackRoom(whole_);
      return wrote < 0 ? errno : ENOSPC;
    }
  }

  // A script that ends short of the room set aside for it (a stopped or
  // failed run's) gives the rest back: no block stays beyond its end.
  // Room that cannot be given back only costs space, never the script.
  void giveBackRoom(std::uint64_t size) {
    if (reserved_ > size && ::ftruncate(fd_, static_cast<off_t>(size)) == 0) reserved_ = size;
  }

  // Writes the closing byte unless it is written, and closes the file; the
  // error of the write, or 0.
  int closeQuietly() {
    if (fd_ < 0) return 0;
    const int error = finished_ ? 0 : writeClosingByte();
    ::close(std::exchange(fd_, -1));
    return error;
  }

  // A failed or short write: the file keeps its whole lines and its closing
  // byte, and the failure says what became of it.
  [[noreturn]] void failWithWholeLines(int error) {
    std::string reason = name_ + ": " + std::strerror(error);
    if (::ftruncate(fd_, static_cast<off_t>(whole_)) != 0) {
      reason += "; the line written in part could not be removed";
    }
    if (const int closing = closeQuietly()) {
      reason += "; the closing Ctrl-Z could not be written either (";
      reason += std::strerror(closing);
      reason += ')';
    }
    throw FileFailure(causeOf(error), reason);
  }

  int fd_;
  std::string name_;
  std::uint64_t whole_ = 0;     // bytes of the whole lines written
  std::uint64_t reserved_ = 0;  // bytes set aside by reserve()
  bool finished_ = false;       // the closing byte was written (or tried)
};

// The entry an output name found, and the new file that takes its place.
class LinuxPlace : public OutputPlace {
 public:
  LinuxPlace(LinuxFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {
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

  ~LinuxPlace() override {
    discardTemporary();
    if (oldFd_ >= 0) ::close(oldFd_);
  }

  bool exists() const override { return found_ || !ambiguity_.empty() || lookupError_ != 0; }

  void checkReplaceable() override {
    if (!ambiguity_.empty()) throw FileFailure(FileCause::ambiguous, ambiguity_);
    if (lookupError_ != 0) failToTell(lookupError_, name_, "a file of this name exists");
    if (!found_) return;
    const mode_t mode = entry_.st_mode;
    if (!S_ISREG(mode) && !S_ISLNK(mode)) {
      fail(FileCause::isFolder, name_,
           S_ISDIR(mode) ? "is a folder, not a file" : "is not a regular file");
    }
    if (S_ISLNK(mode)) {
      if (const std::string refusal = linkRefusal(path_); !refusal.empty()) {
        fail(FileCause::isFolder, name_, refusal);
      }
    }
    // Another spelling, a hard link or a symbolic link to the input file all
    // lead to the same file.
    struct stat target;
    const bool targetFound = ::stat(path_.c_str(), &target) == 0;
    if (files_.isOpenHere({entry_.st_dev, entry_.st_ino}) ||
        (targetFound && files_.isOpenHere({target.st_dev, target.st_ino}))) {
      fail(FileCause::openHere, name_, "is the input file, which is open");
    }
    if (!S_ISREG(mode)) return;  // a link is replaced itself, never its target
    oldFd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (oldFd_ < 0) failToTell(errno, name_, "another program uses it");
    struct stat opened;
    if (::fstat(oldFd_, &opened) != 0) failToTell(errno, name_, "another program uses it");
    if (opened.st_dev != entry_.st_dev || opened.st_ino != entry_.st_ino) {
      fail(FileCause::inUse, name_, "another program replaced it meanwhile");
    }
    if (lockedElsewhere(oldFd_, name_)) fail(FileCause::inUse, name_, "in use by another program");
    if (!writable(path_, entry_)) fail(FileCause::readOnly, name_, "the file is read-only");
  }

  void createNew() override {
    if (!path_.empty() && path_.back() == '/') {
      // A name that ends in "/" names a folder, whatever is there.
      struct stat info;
      const std::string base = path_.substr(0, path_.find_last_not_of('/') + 1);
      const bool file = !base.empty() && ::stat(base.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
      fail(FileCause::isFolder, name_,
           file ? "the name ends in \"/\", but what it names is a file, not a folder"
                : "the name ends in \"/\": it names a folder, not a file");
    }
    removeLeftoversIn(folderOf(path_));
    // A name of its own beside the output, which no other user can guess,
    // made exclusively: O_EXCL also refuses to follow a link left in the way.
    const std::string folder = folderOf(path_);
    SignalsHeld held;
    makeTemporary(files_.random(), name_, [&](const std::string& name) {
      temporary_ = folder + name;
      tempFd_ =
          ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (tempFd_ >= 0) return true;
      if (errno != EEXIST) fail(errno, name_);
      return false;
    });
    registerTemporary(temporary_);
    // Nobody else can hold the new file yet; the locks tell later runs, and
    // other programs, that it is being written.
    lock(tempFd_, F_WRLCK);
  }

  OutputFile& replace() override {
    if (tempFd_ < 0) fail(FileCause::io, name_, "the new file was not created");
    // The entry the checks saw, or still none.
    struct stat now;
    const bool present = ::lstat(path_.c_str(), &now) == 0;
    if (present && !found_) {
      discardTemporary();
      fail(FileCause::exists, name_, "the file already exists");
    }
    if (present && (now.st_dev != entry_.st_dev || now.st_ino != entry_.st_ino)) {
      discardTemporary();
      fail(FileCause::inUse, name_, "another program replaced it meanwhile");
    }
    {
      SignalsHeld held;
      if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        discardTemporary();
        fail(error, name_);
      }
      forgetTemporary();
    }
    const int fd = std::exchange(tempFd_, -1);
    if (oldFd_ >= 0) ::close(std::exchange(oldFd_, -1));
    return files_.adoptOutput(std::make_unique<LinuxOutput>(fd, name_));
  }

 private:
  // Removes the new file while it has not taken the old one's place.
  void discardTemporary() {
    if (tempFd_ < 0) return;
    SignalsHeld held;
    ::close(std::exchange(tempFd_, -1));
    ::unlink(temporary_.c_str());
    forgetTemporary();
  }

  LinuxFileSystem& files_;
  std::string name_;
  std::string path_;
  std::string ambiguity_;
  bool found_ = false;
  struct stat entry_ {};  // what lstat found, when found_
  int lookupError_ = 0;
  int oldFd_ = -1;  // the old file, held with a flock lock until it is replaced
  std::string temporary_;
  int tempFd_ = -1;
};

}  // namespace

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

std::optional<FileFailure> mappedInputFailure(const std::string& name, bool pagesLost,
                                              std::uint64_t sizeNow, std::uint64_t sizeAtOpen,
                                              int rereadError) {
  if (sizeNow < sizeAtOpen) {
    return FileFailure(
        FileCause::changed,
        name + ": input past end of file: another program made it shorter while it was read");
  }
  if (!pagesLost) return std::nullopt;
  if (rereadError != 0) {
    return FileFailure(causeOf(rereadError),
                       name + ": " + describe(rereadError) + " (a part of it could not be read)");
  }
  return FileFailure(FileCause::changed, name + ": the input changed while it was read");
}

std::optional<FileFailure> inputChange(const std::string& name, const struct stat& before,
                                       const struct stat& now,
                                       const std::optional<struct stat>& byName) {
  if (now.st_size < before.st_size) {
    return FileFailure(
        FileCause::changed,
        name + ": input past end of file: another program made it shorter while it was read");
  }
  // A file replaced under its name changes too (its link count, and so its
  // change time): the name says most.
  std::string how;
  if (!byName) {
    how = "; its name leads to no file now";
  } else if (byName->st_dev != before.st_dev || byName->st_ino != before.st_ino) {
    how = "; its name leads to another file now";
  } else if (now.st_size > before.st_size) {
    how = "; it grew from " + std::to_string(before.st_size) + " to " +
          std::to_string(now.st_size) + " bytes";
  } else if (!sameTime(now.st_mtim, before.st_mtim) || !sameTime(now.st_ctim, before.st_ctim)) {
    how = "; another program wrote it";
  } else {
    return std::nullopt;
  }
  return FileFailure(FileCause::changed, name + ": the input changed while it was read" + how);
}

InputFile& LinuxFileSystem::openInput(const std::string& name) {
  const std::string path = systemPath(name);
  // Non-blocking, so that a FIFO named as input cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(errno, name);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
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
  inputs_.push_back(std::make_unique<LinuxInput>(fd, info, name, path));
  inputIdentities_.push_back({info.st_dev, info.st_ino});
  return *inputs_.back();
}

bool LinuxFileSystem::lookup(const std::string& pattern) {
  if (!cp932::hasWildcard(pattern)) {
    struct stat info;
    return ::lstat(systemPath(pattern).c_str(), &info) == 0;
  }
  const auto [folder, last] = splitLast(pattern);
  const std::string folderPath = folder.empty() ? "" : systemPath(folder);
  bool found = false;
  listFolder(folderPath, [&, &last = last](const std::string& entry) {
    if (found) return;
    const auto converted = utf8ToCp932Exact(entry);
    found = converted && cp932::matchesPattern(last, *converted);
  });
  return found;
}

OutputPlace& LinuxFileSystem::findOutput(const std::string& name) {
  places_.push_back(std::make_unique<LinuxPlace>(*this, name));
  return *places_.back();
}

bool LinuxFileSystem::isOpenHere(const Identity& identity) const {
  return std::find(inputIdentities_.begin(), inputIdentities_.end(), identity) !=
         inputIdentities_.end();
}

OutputFile& LinuxFileSystem::adoptOutput(std::unique_ptr<OutputFile> file) {
  outputs_.push_back(std::move(file));
  return *outputs_.back();
}

void LinuxFileSystem::closeAll() {
  outputs_.clear();
  places_.clear();
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::linux_system
