#include "system/linux/temporary_file.h"

#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "script/temporary_names.h"

namespace cmdwrap::linux_system {
namespace {

// Signal handlers are process-wide, and so is the file they remove.
char temporaryPath[PATH_MAX + 1];
volatile sig_atomic_t registered = 0;

// The signals that end a process at once unless handled; a crash (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE) is left to its own handling.
constexpr int fatalSignals[] = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT,   SIGABRT,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                SIGXCPU, SIGPOLL, SIGPWR,  SIGSYS,    SIGTRAP};
constexpr int signalCount = sizeof fatalSignals / sizeof fatalSignals[0];
struct sigaction previous[signalCount];
bool installed[signalCount];

void removeAndEnd(int signal) {
  if (registered != 0) ::unlink(temporaryPath);
  registered = 0;
  // SA_RESETHAND gave the signal its default action back, and it stays
  // blocked until this handler returns: then it ends the program.
  ::raise(signal);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void registerTemporary(const std::string& path) {
  forgetTemporary();
  if (path.size() > PATH_MAX) return;
  std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
  registered = 1;
  for (int i = 0; i < signalCount; ++i) {
    struct sigaction current {};
    ::sigaction(fatalSignals[i], nullptr, &current);
    installed[i] = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
    if (!installed[i]) continue;  // handled or ignored: the program sees it
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(fatalSignals[i], &action, &previous[i]);
  }
}

void forgetTemporary() {
  if (registered == 0) return;
  registered = 0;
  for (int i = 0; i < signalCount; ++i) {
    if (installed[i]) ::sigaction(fatalSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

}  // namespace cmdwrap::linux_system

namespace cmdwrap {

// The bytes of the temporary names, from the kernel's random source.
void systemRandomBytes(std::span<unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      throw FileFailure(FileCause::io, std::string("the system's random source failed: ") +
                                           std::strerror(got < 0 ? errno : EIO));
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace cmdwrap
