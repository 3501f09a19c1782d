#include "system/win32/ctrl_interrupts.h"

#include <windows.h>

#include <atomic>

#include "errors/failure.h"

namespace cmdwrap::win32 {
namespace {

// The handler's state is process-wide by nature, as the handler is.
std::atomic<bool> interruptPending{false};
std::atomic<bool> closing{false};
HANDLE wake = nullptr;      // manual reset: a Ctrl+C or a closing came
HANDLE mainDone = nullptr;  // manual reset: the main thread has cleaned up

BOOL WINAPI handler(DWORD event) { return onConsoleEvent(event); }

}  // namespace

int __stdcall onConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      interruptPending = true;
      if (wake) ::SetEvent(wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      closing = true;
      if (wake) ::SetEvent(wake);
      // Returning lets the system end the process: only once the output
      // has its Ctrl-Z.
      if (mainDone) ::WaitForSingleObject(mainDone, closingGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

CtrlInterrupts::CtrlInterrupts() {
  if (!wake) wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!mainDone) mainDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  interruptPending = false;
  closing = false;
  ::ResetEvent(wake);
  ::ResetEvent(mainDone);
  ::SetConsoleCtrlHandler(handler, TRUE);
}

CtrlInterrupts::~CtrlInterrupts() {
  finished();
  ::SetConsoleCtrlHandler(handler, FALSE);
}

void CtrlInterrupts::checkpoint(unsigned position) {
  if (closing) throw Terminated{Outcome::windowClosed};
  if (takeInterrupt()) throw Interrupted{position};
}

void CtrlInterrupts::finished() {
  if (mainDone) ::SetEvent(mainDone);
}

void* consoleEventHandle() { return wake; }

bool takeInterrupt() {
  if (!interruptPending.exchange(false)) return false;
  if (wake && !closing) ::ResetEvent(wake);
  return true;
}

bool windowClosing() { return closing; }

}  // namespace cmdwrap::win32
