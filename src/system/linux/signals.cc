#include "system/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace cmdwrap::linux_system {
namespace {

// Signal state is process-wide by nature.
volatile sig_atomic_t interruptPending_ = 0;
volatile sig_atomic_t terminationPending = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t suspendPending = 0;
int pipeFds[2] = {-1, -1};
// Whether SIGTSTP was ignored when the program started: then Ctrl+Z stays
// ignored, and giving it back restores that.
bool suspendIgnored = false;

void onSignal(int signal) {
  const int saved = errno;
  if (signal == SIGINT) {
    interruptPending_ = 1;
  } else if (signal == SIGWINCH) {
    resizePending = 1;
  } else if (signal == SIGTSTP) {
    suspendPending = 1;
  } else if (terminationPending == 0) {
    terminationPending = signal;
  }
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

// Whether `signal` was ignored when the program started. The program that
// started this one meant it (nohup for SIGHUP, a shell for SIGINT and
// SIGQUIT in a background job): such a signal stays ignored.
bool ignoredByCaller(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_IGN;
}

// Installs `action` for `signal`, unless the signal is ignored.
void catchUnlessIgnored(int signal, const struct sigaction& action) {
  if (!ignoredByCaller(signal)) ::sigaction(signal, &action, nullptr);
}

}  // namespace

const std::vector<int>& endRequestSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list{SIGHUP,    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) list.push_back(signal);
    return list;
  }();
  return signals;
}

void installSignalHandlers() {
  if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // An ending signal that comes while the handler runs for another waits
  // until it returns.
  for (int signal : endRequestSignals()) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGWINCH}) catchUnlessIgnored(signal, action);
  for (int signal : endRequestSignals()) catchUnlessIgnored(signal, action);
  suspendIgnored = ignoredByCaller(SIGTSTP);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : {SIGPIPE, SIGXFSZ}) ::sigaction(signal, &ignore, nullptr);
}

void catchSuspend(bool catchIt) {
  if (suspendIgnored) return;
  struct sigaction action {};
  action.sa_handler = catchIt ? onSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &action, nullptr);
}

int signalFd() { return pipeFds[0]; }

int pendingTermination() { return terminationPending; }

Outcome endingFor(int signal) { return signal == SIGHUP ? Outcome::hangup : Outcome::terminate; }

int exitStatusFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::success:
      return 0;
    case Outcome::failure:
      break;
    case Outcome::interrupted:
      return 128 + SIGINT;
    case Outcome::hangup:
    case Outcome::windowClosed:
      return 128 + SIGHUP;
    case Outcome::terminate: {
      const int signal = pendingTermination();
      return 128 + (signal != 0 && signal != SIGHUP ? signal : SIGTERM);
    }
  }
  return 1;
}

bool interruptPending() { return interruptPending_ != 0; }

bool takeInterrupt() {
  if (interruptPending_ == 0) return false;
  interruptPending_ = 0;
  return true;
}

bool takeResize() {
  if (resizePending == 0) return false;
  resizePending = 0;
  return true;
}

bool takeSuspend() {
  if (suspendPending == 0) return false;
  suspendPending = 0;
  return true;
}

void drainSignalFd() {
  char buffer[64];
  while (pipeFds[0] >= 0 && ::read(pipeFds[0], buffer, sizeof buffer) > 0) {
  }
}

void SignalInterrupts::checkpoint(unsigned position) {
  if (const int signal = pendingTermination()) throw Terminated{endingFor(signal)};
  if (takeInterrupt()) throw Interrupted{position};
}

}  // namespace cmdwrap::linux_system
