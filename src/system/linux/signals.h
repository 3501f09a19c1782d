// Ctrl+C, hangup, termination and every other signal that would end the
// program on Linux. The handlers only record the signal and wake a
// self-pipe; the program notices them at its checkpoints and in its waits,
// so that every ending runs the normal clean-up.
#pragma once

#include <vector>

#include "errors/failure.h"
#include "system/interrupts.h"

namespace cmdwrap::linux_system {

// Installs the handlers for SIGINT, SIGWINCH and the ending signals, and
// ignores SIGPIPE and SIGXFSZ so that failing writes report errors instead
// of killing. A signal that was ignored when the program started stays
// ignored, as in every shell utility: SIGHUP under nohup, SIGINT and SIGQUIT
// in a background job of a shell without job control.
void installSignalHandlers();

// The signals whose default action ends the program and that it takes as a
// request to end (SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals and the like). The signals that report a fault of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) keep
// their default action: after them the program cannot go on safely.
const std::vector<int>& endRequestSignals();

// Ctrl+Z (SIGTSTP) is caught while the window is open, so that the window
// can give the terminal back first; otherwise it stops the program at once.
// Ignored when the program started, it stays ignored.
void catchSuspend(bool catchIt);

// The read end of the self-pipe: readable after a signal came.
int signalFd();

// The first ending signal that came, or 0.
int pendingTermination();

// How the program ends for an ending signal: hangup for SIGHUP, terminate
// for the others.
Outcome endingFor(int signal);

// The exit status of each outcome: 0, 1, 130 for Ctrl+C, and 128 plus the
// signal for a hangup (129) or any other ending signal (143 for SIGTERM,
// 131 for SIGQUIT; 143 when the program was ended without one).
int exitStatusFor(Outcome outcome);

// Whether a Ctrl+C is pending, without taking it.
bool interruptPending();

// Takes a pending Ctrl+C: true once per SIGINT.
bool takeInterrupt();

// Takes a pending change of the terminal's size: true once per SIGWINCH.
bool takeResize();

// Takes a pending Ctrl+Z: true once per SIGTSTP.
bool takeSuspend();

// Empties the self-pipe after a wake-up.
void drainSignalFd();

class SignalInterrupts : public Interrupts {
 public:
  void checkpoint(unsigned position) override;
};

}  // namespace cmdwrap::linux_system
