#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp932.h"
#include "platform/file_errors.h"
#include "platform/cp932_unicode.h"
#include "platform/posix/mapped_file.h"

namespace cmdwrap::posix {
namespace {

constexpr char closingByte = '\x1a';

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

[[noreturn]] void fail(int error, const std::string& name) {
  const std::string why =
      error == ENAMETOOLONG
          ? "a folder or file name in it is longer than the system allows (255 bytes)"
          : std::strerror(error);
  throw FileFailure(causeOf(error), numberOf(causeOf(error)), name + ": " + why);
}

[[noreturn]] void fail(FileCause cause, const std::string& name, const char* why) {
  throw FileFailure(cause, numberOf(cause), name + ": " + why);
}

std::string joinPath(const std::string& folder, const std::string& entry) {
  if (folder.empty()) return entry;
  if (folder.back() == '/') return folder + entry;
  return folder + "/" + entry;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Calls `visit(utf8Name, cp932Name)` for each entry of `folder` whose name
// has an exact code-page-932 spelling, "." and ".." left out: a name that
// code page 932 would change is never matched through the changed form.
template <typename Visit>
void forEachEntry(const std::string& folder, Visit visit) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const auto converted = utf8ToCp932Exact(name)) visit(name, *converted);
  }
  ::closedir(dir);
}

// The entry of `folder` for the code-page-932 component: the exact spelling
// when it exists, else the first in byte order of the names equal to it when
// ASCII case is ignored, else the exact spelling.
std::string matchComponent(const std::string& folder, const std::string& component) {
  const auto exact = cp932ToUtf8(component);
  if (!exact) fail(FileCause::badName, component, "the name has no system spelling");
  if (component == "." || component == ".." || exists(joinPath(folder, *exact))) return *exact;
  std::optional<std::string> best;
  forEachEntry(folder, [&](const std::string& utf8, const std::string& name) {
    if (cp932::equalIgnoringCase(name, component) && (!best || utf8 < *best)) best = utf8;
  });
  return best ? *best : *exact;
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

class PosixInput : public InputFile {
 public:
  PosixInput(int fd, std::uint64_t size, std::string name)
      : fd_(fd), size_(size), name_(std::move(name)) {}
  ~PosixInput() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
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
    if (!mapping_) mapping_ = MappedFile::map(fd_, size_);
    if (!mapping_) return std::nullopt;
    return mapping_->bytes();
  }

  void checkMapped() override {
    if (!mapping_) return;
    struct stat info;
    if (::fstat(fd_, &info) != 0) fail(errno, name_);
    if (mapping_->lost() || static_cast<std::uint64_t>(info.st_size) < size_) {
      throw FileFailure(
          FileCause::io, errnum::inputPastEnd,
          name_ + ": input past end of file: another program made it shorter while it was read");
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::string name_;
  std::unique_ptr<MappedFile> mapping_;
};

class PosixOutput : public OutputFile {
 public:
  PosixOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // The closing byte marks the end of the script, whatever ended the run.
  ~PosixOutput() override { finish(); }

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

  void close() override {
    if (fd_ < 0) return;
    if (const int error = finish()) {
      throw FileFailure(causeOf(error), numberOf(causeOf(error)),
                        name_ + ": " + std::strerror(error) +
                            "; the closing Ctrl-Z could not be written");
    }
  }

 private:
  // Writes the closing byte after the last whole line and closes the file;
  // the error of that write, or 0.
  int finish() {
    if (fd_ < 0) return 0;
    int error = 0;
    for (;;) {
      const ssize_t wrote = ::pwrite(fd_, &closingByte, 1, static_cast<off_t>(whole_));
      if (wrote == 1) break;
      if (wrote < 0 && errno == EINTR) continue;
      error = wrote < 0 ? errno : ENOSPC;
      break;
    }
    ::close(fd_);
    fd_ = -1;
    return error;
  }

  // A failed or short write: the file keeps its whole lines and its closing
  // byte, and the failure says what became of it.
  [[noreturn]] void failWithWholeLines(int error) {
    std::string reason = name_ + ": " + std::strerror(error);
    if (::ftruncate(fd_, static_cast<off_t>(whole_)) != 0) {
      reason += "; the line written in part could not be removed";
    }
    if (const int closing = finish()) {
      reason += "; the closing Ctrl-Z could not be written either (";
      reason += std::strerror(closing);
      reason += ')';
    }
    throw FileFailure(causeOf(error), numberOf(causeOf(error)), reason);
  }

  int fd_;
  std::string name_;
  std::uint64_t whole_ = 0;  // bytes of the whole lines written
};

// Open-file-description locks say which files a program holds: a read lock
// on an input, a write lock on an output. Only programs that lock are seen
// this way; a file system without locks leaves the files unlocked.
bool lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &region) == 0 || (errno != EAGAIN && errno != EACCES);
}

// Whether another open file, of this program or another, holds a lock on
// the file at `path`; false when that cannot be told.
bool lockedElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

bool writable(const std::string& path, const struct stat& info) {
  if (::geteuid() == 0) return (info.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string systemPath(const std::string& name) {
  std::string path;
  std::size_t begin = 0;
  if (!name.empty() && name[0] == '/') {
    path.assign(1, '/');  // an absolute name
    begin = 1;
  }
  while (begin <= name.size()) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string component = name.substr(begin, end - begin);
    if (!component.empty()) path = joinPath(path, matchComponent(path, component));
    if (end < name.size() && end + 1 == name.size()) path += '/';
    begin = end + 1;
  }
  return path;
}

InputFile& PosixFileSystem::openInput(const std::string& name) {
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
  if (!lock(fd, F_RDLCK)) {
    ::close(fd);
    fail(FileCause::inUse, name, "in use by another program");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  inputs_.push_back(
      std::make_unique<PosixInput>(fd, static_cast<std::uint64_t>(info.st_size), name));
  inputIdentities_.push_back({info.st_dev, info.st_ino});
  return *inputs_.back();
}

bool PosixFileSystem::lookup(const std::string& pattern) {
  if (!cp932::hasWildcard(pattern)) return exists(systemPath(pattern));
  const auto [folder, last] = splitLast(pattern);
  const std::string folderPath = folder.empty() ? "" : systemPath(folder);
  bool found = false;
  forEachEntry(folderPath, [&, &last = last](const std::string&, const std::string& entry) {
    found = found || cp932::matchesPattern(last, entry);
  });
  return found;
}

bool PosixFileSystem::isOpenHere(const std::optional<Identity>& identity) const {
  if (!identity) return false;
  for (const Identity& open : inputIdentities_) {
    if (open.device == identity->device && open.inode == identity->inode) return true;
  }
  return false;
}

void PosixFileSystem::remove(const std::string& name) {
  const std::string path = systemPath(name);
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0) fail(errno, name);
  if (!S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) {
    fail(FileCause::isFolder, name,
         S_ISDIR(link.st_mode) ? "is a folder, not a file" : "is not a regular file");
  }
  // Another spelling, a hard link or a symbolic link to the input file all
  // lead to the same file.
  std::optional<Identity> target;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) target = Identity{info.st_dev, info.st_ino};
  if (isOpenHere(Identity{link.st_dev, link.st_ino}) || isOpenHere(target)) {
    fail(FileCause::openHere, name, "is the input file, which is open");
  }
  if (S_ISREG(link.st_mode) && lockedElsewhere(path)) {
    fail(FileCause::inUse, name, "in use by another program");
  }
  if (S_ISREG(link.st_mode) && !writable(path, link)) {
    fail(FileCause::readOnly, name, "the file is read-only");
  }
  if (::unlink(path.c_str()) != 0) fail(errno, name);
}

OutputFile& PosixFileSystem::create(const std::string& name) {
  const std::string path = systemPath(name);
  if (!path.empty() && path.back() == '/') {
    // A name that ends in "/" names a folder, whatever is there.
    struct stat info;
    const std::string base = path.substr(0, path.find_last_not_of('/') + 1);
    const bool file = !base.empty() && ::stat(base.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    fail(FileCause::isFolder, name,
         file ? "the name ends in \"/\", but what it names is a file, not a folder"
              : "the name ends in \"/\": it names a folder, not a file");
  }
  // O_EXCL also refuses to follow a symbolic link left in the way.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) fail(FileCause::exists, name, "the file already exists");
    fail(errno, name);
  }
  // Nobody else can hold the new file yet; the lock tells later runs it is
  // being written.
  lock(fd, F_WRLCK);
  outputs_.push_back(std::make_unique<PosixOutput>(fd, name));
  return *outputs_.back();
}

void PosixFileSystem::closeAll() {
  outputs_.clear();
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::posix
