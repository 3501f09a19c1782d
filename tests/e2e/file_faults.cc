// Preloaded into cmdwrap by a test, to make a moment of the replace
// protocol that no file system makes on demand:
//   CMDWRAP_SIGNAL=N, CMDWRAP_SIGNAL_AT=create   signal N is sent to the
//       program right after its new file was made (exclusively, under a
//       temporary name .cmdwrap-...);
//   CMDWRAP_SIGNAL_AT=reserve                     right when it sets room
//       aside for the script (fallocate), just before the rename;
//   CMDWRAP_SIGNAL_AT=lookagain                   right when it looks at the
//       output's name again (lstat) after setting room aside, the last step
//       before the rename, as a slow file system lets a Ctrl+C come there;
//   CMDWRAP_FALLOCATE_ERROR=N                     fallocate fails with errno N;
//   CMDWRAP_FALLOCATE_ROOM=N                      the disk has room for N bytes:
//       fallocate of more fails with ENOSPC;
//   CMDWRAP_RENAME_ERROR=N                        rename fails with errno N;
//   CMDWRAP_SIGNAL_AT=write, CMDWRAP_SIGNAL_AFTER=B  when a write of the
//       output (pwrite, pwritev) reaches byte B: the bytes before B are
//       written, then the signal is sent (SIGKILL: a kill in mid-line);
//   CMDWRAP_CUT_INPUT=PATH, CMDWRAP_CUT_AFTER=B, CMDWRAP_CUT_TO=S  when a
//       write of the output reaches byte B, the file PATH is cut to S bytes,
//       once, as another program would cut the input;
//   CMDWRAP_CHANGE_INPUT=PATH, CMDWRAP_CHANGE_AFTER=B  when a write of the
//       output reaches byte B, the bytes of PATH from CMDWRAP_CHANGE_AT on
//       are overwritten with as many "X", once: the same size, other content;
//   CMDWRAP_FROZEN_INODE=I                        fstat and stat tell of the
//       file of inode I with the times it had when it was first asked about,
//       as a network file system whose attributes are cached does;
//   CMDWRAP_WRITE_LIMIT=N                         the disk is full after N bytes
//       of a file written with pwrite or pwritev (cmdwrap's output): a write
//       across it is cut short there, one beyond it fails with ENOSPC.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int number(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? std::atoi(value) : 0;
}

bool signalAt(const char* moment) {
  const char* at = std::getenv("CMDWRAP_SIGNAL_AT");
  return at != nullptr && std::strcmp(at, moment) == 0 && number("CMDWRAP_SIGNAL") != 0;
}

void sendSignal() { ::kill(::getpid(), number("CMDWRAP_SIGNAL")); }

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int openAndSignal(int (*open)(const char*, int, ...), const char* path, int flags, mode_t mode) {
  const int fd = open(path, flags, mode);
  if (fd >= 0 && (flags & O_EXCL) && std::strstr(path, ".cmdwrap-") && signalAt("create")) {
    sendSignal();
  }
  return fd;
}

bool reserved = false;  // room was set aside: the name is looked at again next

int reserve(int (*fallocate)(int, int, off_t, off_t), int fd, int mode, off_t offset,
            off_t length) {
  reserved = true;
  if (signalAt("reserve")) sendSignal();
  if (const int error = number("CMDWRAP_FALLOCATE_ERROR")) {
    errno = error;
    return -1;
  }
  if (const char* room = std::getenv("CMDWRAP_FALLOCATE_ROOM");
      room != nullptr && offset + length > std::atoll(room)) {
    errno = ENOSPC;
    return -1;
  }
  return fallocate(fd, mode, offset, length);
}

// How many of `length` bytes at `offset` fit below the write limit; -1 when
// there is no limit.
ssize_t room(off_t offset, std::size_t length) {
  const char* value = std::getenv("CMDWRAP_WRITE_LIMIT");
  if (value == nullptr) return -1;
  const off_t limit = std::atoll(value);
  if (offset >= limit) return 0;
  return static_cast<ssize_t>(std::min<off_t>(static_cast<off_t>(length), limit - offset));
}

// What a test asked to happen when a write of `length` bytes at `offset` is
// about to be made: the input cut, or (after the bytes before the signal's
// byte are written with `writeBefore`) a signal.
template <typename WriteBefore>
void beforeWrite(off_t offset, std::size_t length, WriteBefore writeBefore) {
  static bool cut = false;
  const off_t end = offset + static_cast<off_t>(length);
  if (const char* input = std::getenv("CMDWRAP_CUT_INPUT");
      input != nullptr && !cut && end > number("CMDWRAP_CUT_AFTER")) {
    cut = true;
    ::truncate(input, number("CMDWRAP_CUT_TO"));
  }
  static bool changed = false;
  if (const char* input = std::getenv("CMDWRAP_CHANGE_INPUT");
      input != nullptr && !changed && end > number("CMDWRAP_CHANGE_AFTER")) {
    changed = true;
    const int fd = ::open(input, O_WRONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
      const off_t at = number("CMDWRAP_CHANGE_AT");
      const std::string xs(static_cast<std::size_t>(std::max<off_t>(info.st_size - at, 0)), 'X');
      ::pwrite(fd, xs.data(), xs.size(), at);
    }
    if (fd >= 0) ::close(fd);
  }
  if (signalAt("write") && end > number("CMDWRAP_SIGNAL_AFTER")) {
    const off_t before = number("CMDWRAP_SIGNAL_AFTER") - offset;
    if (before > 0) writeBefore(static_cast<std::size_t>(before));
    sendSignal();
  }
}

ssize_t writeAt(ssize_t (*pwrite)(int, const void*, std::size_t, off_t), int fd, const void* bytes,
                std::size_t length, off_t offset) {
  beforeWrite(offset, length, [&](std::size_t before) { pwrite(fd, bytes, before, offset); });
  const ssize_t fits = room(offset, length);
  if (fits < 0) return pwrite(fd, bytes, length, offset);
  if (fits == 0 && length > 0) {
    errno = ENOSPC;
    return -1;
  }
  return pwrite(fd, bytes, static_cast<std::size_t>(fits), offset);
}

ssize_t writeVectorAt(ssize_t (*pwritev)(int, const iovec*, int, off_t), int fd, const iovec* parts,
                      int count, off_t offset) {
  std::size_t length = 0;
  for (int i = 0; i < count; ++i) length += parts[i].iov_len;
  beforeWrite(offset, length, [&](std::size_t before) {
    off_t at = offset;
    for (int i = 0; i < count && before > 0; ++i) {
      const std::size_t part = std::min(before, parts[i].iov_len);
      pwrite(fd, parts[i].iov_base, part, at);
      at += static_cast<off_t>(part);
      before -= part;
    }
  });
  const ssize_t fits = room(offset, length);
  if (fits < 0) return pwritev(fd, parts, count, offset);
  if (fits == 0 && length > 0) {
    errno = ENOSPC;
    return -1;
  }
  // Only what fits: the parts up to it, the last one cut.
  iovec cut[16];
  int used = 0;
  std::size_t left = static_cast<std::size_t>(fits);
  for (int i = 0; i < count && i < 16 && left > 0; ++i) {
    cut[used] = parts[i];
    cut[used].iov_len = std::min(left, parts[i].iov_len);
    left -= cut[used].iov_len;
    ++used;
  }
  return pwritev(fd, cut, used, offset);
}

// The times of the frozen file as first seen; the others' as they are.
void freeze(struct stat& info) {
  static bool seen = false;
  static timespec modified{};
  static timespec changed{};
  const char* inode = std::getenv("CMDWRAP_FROZEN_INODE");
  if (inode == nullptr || info.st_ino != static_cast<ino_t>(std::atoll(inode))) return;
  if (!seen) {
    seen = true;
    modified = info.st_mtim;
    changed = info.st_ctim;
  }
  info.st_mtim = modified;
  info.st_ctim = changed;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) {
  using Fstat = int (*)(int, struct stat*);
  static const Fstat next = real<Fstat>("fstat");
  const int result = next(fd, info);
  if (result == 0) freeze(*info);
  return result;
}

extern "C" int lstat(const char* path, struct stat* info) {
  using Lstat = int (*)(const char*, struct stat*);
  static const Lstat next = real<Lstat>("lstat");
  const int result = next(path, info);
  if (reserved && signalAt("lookagain")) {
    reserved = false;
    sendSignal();
  }
  return result;
}

extern "C" int stat(const char* path, struct stat* info) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat next = real<Stat>("stat");
  const int result = next(path, info);
  if (result == 0) freeze(*info);
  return result;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, std::size_t length, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, std::size_t, off_t);
  static const Pwrite next = real<Pwrite>("pwrite");
  return writeAt(next, fd, bytes, length, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, std::size_t length, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, std::size_t, off_t);
  static const Pwrite next = real<Pwrite>("pwrite64");
  return writeAt(next, fd, bytes, length, offset);
}

extern "C" ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) {
  using Pwritev = ssize_t (*)(int, const iovec*, int, off_t);
  static const Pwritev next = real<Pwritev>("pwritev");
  return writeVectorAt(next, fd, parts, count, offset);
}

extern "C" ssize_t pwritev64(int fd, const iovec* parts, int count, off_t offset) {
  using Pwritev = ssize_t (*)(int, const iovec*, int, off_t);
  static const Pwritev next = real<Pwritev>("pwritev64");
  return writeVectorAt(next, fd, parts, count, offset);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  using Open = int (*)(const char*, int, ...);
  static const Open next = real<Open>("open");
  return openAndSignal(next, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  using Open = int (*)(const char*, int, ...);
  static const Open next = real<Open>("open64");
  return openAndSignal(next, path, flags, mode);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  using Fallocate = int (*)(int, int, off_t, off_t);
  static const Fallocate next = real<Fallocate>("fallocate");
  return reserve(next, fd, mode, offset, length);
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t length) {
  using Fallocate = int (*)(int, int, off_t, off_t);
  static const Fallocate next = real<Fallocate>("fallocate64");
  return reserve(next, fd, mode, offset, length);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename next = real<Rename>("rename");
  if (const int error = number("CMDWRAP_RENAME_ERROR")) {
    errno = error;
    return -1;
  }
  return next(from, to);
}
