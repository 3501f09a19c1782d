#include "system/win32/ctrl_interrupts.h"

#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstring>

#include "errors/failure.h"

namespace cmdwrap::win32 {
namespace {

// The handler's state is process-wide by nature, as the handler is.
std::atomic<bool> interruptPending{false};
std::atomic<bool> closing{false};
std::atomic<bool> ctrlCIgnored{false};
HANDLE wake = nullptr;      // manual reset: a Ctrl+C or a closing came
HANDLE mainDone = nullptr;  // manual reset: the main thread has cleaned up

BOOL WINAPI handler(DWORD event) { return onConsoleEvent(event); }

}  // namespace

int __stdcall onConsoleEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      // Taken, so that no other handler ends the process, and left alone.
      if (ctrlCIgnored) return TRUE;
      [[fallthrough]];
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

bool ctrlCDisabled() {
  using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      ntdll ? ::GetProcAddress(ntdll, "NtQueryInformationProcess") : nullptr));
  PROCESS_BASIC_INFORMATION basic{};
  if (query == nullptr ||
      query(::GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
      basic.PebBaseAddress == nullptr || basic.PebBaseAddress->ProcessParameters == nullptr) {
    return false;
  }
  // The process parameters keep it as the first bit of their console flags,
  // which follow their two lengths, two flag words and the console's handle.
  ULONG flags = 0;
  std::memcpy(&flags,
              reinterpret_cast<const unsigned char*>(basic.PebBaseAddress->ProcessParameters) +
                  4 * sizeof(ULONG) + sizeof(HANDLE),
              sizeof flags);
  return (flags & 1) != 0;
}

CtrlInterrupts::CtrlInterrupts(bool ignoreCtrlC) {
  ctrlCIgnored = ignoreCtrlC;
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
