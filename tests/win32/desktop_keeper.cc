// Keeps a Wine prefix's desktop in use while the tests run. Wine closes a
// desktop, and with it the clipboard it holds, soon after its last program
// has ended; the next program then waits for a new one to start, which can
// take longer than the program's limit for a clipboard call on a busy
// machine. This one opens the clipboard once, so that it is up, writes
// "ready" to standard output, and waits until it is killed (wineserver -k).
#include <windows.h>

#include <cstdio>

int main() {
  const HWND window =
      ::CreateWindowExW(0, L"STATIC", L"cmdwrap desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE,
                        nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    std::fprintf(stderr, "desktop_keeper: CreateWindowExW failed (%lu)\n", ::GetLastError());
    return 1;
  }
  if (!::OpenClipboard(window)) {
    std::fprintf(stderr, "desktop_keeper: OpenClipboard failed (%lu)\n", ::GetLastError());
    return 1;
  }
  ::IsClipboardFormatAvailable(CF_UNICODETEXT);
  ::CloseClipboard();
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::Sleep(INFINITE);
}
