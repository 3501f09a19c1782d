// Preloaded into cmdwrap by a test: close() of a file whose path ends in
// $CMDWRAP_FAILING_CLOSE closes it, and then fails with the error number
// $CMDWRAP_CLOSE_ERROR, as a network or FUSE file system reports an upload
// that failed.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const Close real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  bool failing = false;
  if (const char* suffix = std::getenv("CMDWRAP_FAILING_CLOSE")) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    const std::size_t wanted = std::strlen(suffix);
    failing = length >= static_cast<ssize_t>(wanted) &&
              std::memcmp(path + length - wanted, suffix, wanted) == 0;
  }
  const int result = real(fd);
  if (!failing || result != 0) return result;
  const char* error = std::getenv("CMDWRAP_CLOSE_ERROR");
  errno = error ? std::atoi(error) : EIO;
  return -1;
}
