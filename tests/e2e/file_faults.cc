// Preloaded into cmdwrap by a test, to make a moment of the replace
// protocol that no file system makes on demand:
//   CMDWRAP_SIGNAL=N, CMDWRAP_SIGNAL_AT=create   signal N is sent to the
//       program right after its new file was made (exclusively, under a
//       temporary name .cmdwrap-...);
//   CMDWRAP_SIGNAL_AT=reserve                     right when it sets room
//       aside for the script (fallocate), just before the rename;
//   CMDWRAP_FALLOCATE_ERROR=N                     fallocate fails with errno N;
//   CMDWRAP_RENAME_ERROR=N                        rename fails with errno N.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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

int reserve(int (*fallocate)(int, int, off_t, off_t), int fd, int mode, off_t offset,
            off_t length) {
  if (signalAt("reserve")) sendSignal();
  if (const int error = number("CMDWRAP_FALLOCATE_ERROR")) {
    errno = error;
    return -1;
  }
  return fallocate(fd, mode, offset, length);
}

}  // namespace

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
