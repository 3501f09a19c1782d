// Preloaded into cmdwrap by a test, to stop it at a chosen point: once the
// $CMDWRAP_PAUSE_AFTER-th call (1 unless set) of $CMDWRAP_PAUSE_CALL (write,
// for writev and pwritev, read or mmap) on a file whose path ends in $CMDWRAP_PAUSE_PATH has
// returned, the program stops itself (SIGSTOP, which the test sees with
// waitpid). With $CMDWRAP_PAUSE_FOR_SIGNAL set, once continued it also waits
// for a signal that it handles: a stop the test sends then reaches it at the
// same point in every run, however busy the machine is.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool paused = false;

bool isPausedFile(const char* call, int fd) {
  const char* wanted = std::getenv("CMDWRAP_PAUSE_CALL");
  const char* suffix = std::getenv("CMDWRAP_PAUSE_PATH");
  if (paused || fd < 0 || wanted == nullptr || suffix == nullptr || std::strcmp(wanted, call) != 0)
    return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  const std::size_t size = std::strlen(suffix);
  return length >= static_cast<ssize_t>(size) &&
         std::memcmp(path + length - size, suffix, size) == 0;
}

// Stops at the chosen call. The signals are blocked from before the stop
// until the wait for one: one that comes meanwhile waits for it instead of
// being taken too early.
void pauseAt(const char* call, int fd) {
  static int calls = 0;
  if (!isPausedFile(call, fd)) return;
  const char* after = std::getenv("CMDWRAP_PAUSE_AFTER");
  if (++calls != (after ? std::atoi(after) : 1)) return;
  paused = true;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  ::raise(SIGSTOP);
  if (std::getenv("CMDWRAP_PAUSE_FOR_SIGNAL")) ::sigsuspend(&before);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t writev(int fd, const iovec* parts, int count) {
  static const auto next = real<ssize_t (*)(int, const iovec*, int)>("writev");
  const ssize_t result = next(fd, parts, count);
  if (result > 0) pauseAt("write", fd);
  return result;
}

extern "C" ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev");
  const ssize_t result = next(fd, parts, count, offset);
  if (result > 0) pauseAt("write", fd);
  return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
  const ssize_t result = next(fd, buffer, count);
  if (result > 0) pauseAt("read", fd);
  return result;
}

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd,
                      off_t offset) {
  static const auto next = real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
  void* const result = next(address, length, protection, flags, fd, offset);
  if (result != MAP_FAILED) pauseAt("mmap", fd);
  return result;
}
