// Preloaded into cmdwrap by a test: once writev() has written the
// $CMDWRAP_PAUSE_AFTER-th line to a file whose path ends in
// $CMDWRAP_PAUSE_OUTPUT, the program stops itself (SIGSTOP, which the test
// sees with waitpid) and, once continued, waits for a signal that it
// handles. A stop the test sends then reaches the program in the middle of
// its script, at the same line in every run, however busy the machine is.
#include <dlfcn.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isPausedOutput(int fd) {
  const char* suffix = std::getenv("CMDWRAP_PAUSE_OUTPUT");
  if (suffix == nullptr) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  const std::size_t wanted = std::strlen(suffix);
  return length >= static_cast<ssize_t>(wanted) &&
         std::memcmp(path + length - wanted, suffix, wanted) == 0;
}

// Stops, and after the stop waits until a handled signal has come. The
// signals are blocked from before the stop until the wait: one that comes
// meanwhile waits for it instead of being taken too early.
void stopAndAwaitSignal() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  ::raise(SIGSTOP);
  ::sigsuspend(&before);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

extern "C" ssize_t writev(int fd, const iovec* parts, int count) {
  using Writev = ssize_t (*)(int, const iovec*, int);
  static const Writev real = reinterpret_cast<Writev>(::dlsym(RTLD_NEXT, "writev"));
  static int written = 0;
  const ssize_t result = real(fd, parts, count);
  if (result > 0 && isPausedOutput(fd)) {
    const char* after = std::getenv("CMDWRAP_PAUSE_AFTER");
    if (++written == (after ? std::atoi(after) : 1)) stopAndAwaitSignal();
  }
  return result;
}
