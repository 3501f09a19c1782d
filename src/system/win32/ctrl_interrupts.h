// Ctrl+C, Ctrl+Break and the closing of the console window on Windows,
// through SetConsoleCtrlHandler. The system runs the handler on a thread of
// its own: Ctrl+C and Ctrl+Break are only recorded, and the program stops
// with the pause at its next checkpoint. Closing the window, logging off and
// shutting down end the program at once: the handler records it, wakes the
// main thread and waits until the main thread has closed the files (the
// output gets its Ctrl-Z) and the window, then returns, within the few
// seconds the system allows.
#pragma once

#include "system/interrupts.h"

namespace cmdwrap::win32 {

// Whether Ctrl+C is disabled for this process: by the program that started
// it (CREATE_NEW_PROCESS_GROUP, or its own Ctrl+C disabled, which children
// inherit), or by SetConsoleCtrlHandler(NULL, TRUE).
bool ctrlCDisabled();

class CtrlInterrupts : public Interrupts {
 public:
  // Installs the handler. A Ctrl+C disabled when the program started stays
  // disabled: the handler takes it and does nothing, as a program started
  // in a group of its own expects. Ctrl+Break, which cannot be disabled,
  // and the closing events are handled as always.
  explicit CtrlInterrupts(bool ignoreCtrlC = ctrlCDisabled());
  ~CtrlInterrupts();  // removes it
  CtrlInterrupts(const CtrlInterrupts&) = delete;
  CtrlInterrupts& operator=(const CtrlInterrupts&) = delete;

  // Throws Terminated{Outcome::windowClosed} once the window is closing,
  // Interrupted{position} once per Ctrl+C or Ctrl+Break.
  void checkpoint(unsigned position) override;

  // The main thread is done: the files and the window are closed. A handler
  // waiting for that returns.
  void finished();
};

// The handler itself (a PHANDLER_ROUTINE), for tests that play the system.
int __stdcall onConsoleEvent(unsigned long event);

// For waits on the main thread: an event that is set when a Ctrl+C or a
// closing arrives (a HANDLE; reset it with takeInterrupt), and the two
// conditions themselves.
void* consoleEventHandle();
bool takeInterrupt();
bool windowClosing();

// How long the handler waits for the main thread after a closing event: the
// system ends the process 5 seconds after it.
constexpr unsigned long closingGraceMs = 4500;

}  // namespace cmdwrap::win32
