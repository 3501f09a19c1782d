// Another program on the clipboard, for the desktop tests (desktop.sh). It
// works in the current folder and tells what it does by files there:
//   clipboard_helper slow-owner   puts "FREQ helper." on the clipboard and
//       says "ready"; when a program empties the clipboard it says "asked"
//       and keeps that program waiting until the file "go" exists, then says
//       "answered".
//   clipboard_helper slow-renderer   offers text by delayed rendering and
//       says "ready"; when a program asks for the text (WM_RENDERFORMAT) it
//       says "asked" and keeps that program waiting until the file "go"
//       exists, then gives "FREQ helper." and says "answered".
//   clipboard_helper hold-open    opens the clipboard and says "ready"; it
//       closes the clipboard again half a retry interval after cmdwrap's
//       clipboard window appears, and says "released".
// Either then runs until it is ended, so that the clipboard's data stays
// (Wine drops it when the last program with windows is gone).
//   clipboard_helper show   writes the clipboard's text as UTF-8 to standard
//       output, as a Windows program sees it; status 1 when there is none.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "system/win32/win32_clipboard.h"

namespace {

bool exists(const wchar_t* name) { return ::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

void say(const wchar_t* name) {
  const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

// Polls a condition that another process makes true.
template <typename Condition>
void waitFor(Condition condition) {
  while (!condition()) ::Sleep(1);
}

// Posted by the owner to itself: it comes after the reply to the message it
// was answering.
constexpr UINT answeredMessage = WM_APP;

// The text the helper puts on the clipboard, in memory the clipboard takes.
HGLOBAL helperText() {
  static const wchar_t text[] = L"FREQ helper.";
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  if (memory) {
    std::memcpy(::GlobalLock(memory), text, sizeof text);
    ::GlobalUnlock(memory);
  }
  return memory;
}

// The message the owner is slow to answer: WM_DESTROYCLIPBOARD, when a
// writer empties the clipboard, or WM_RENDERFORMAT, when a reader asks for
// the text it offered by delayed rendering.
UINT slowMessage = 0;

LRESULT CALLBACK slowOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == slowMessage && (message != WM_RENDERFORMAT || wParam == CF_UNICODETEXT)) {
    say(L"asked");
    waitFor([] { return exists(L"go"); });
    if (message == WM_RENDERFORMAT) ::SetClipboardData(CF_UNICODETEXT, helperText());
    ::PostMessageW(window, answeredMessage, 0, 0);
    return 0;
  }
  if (message == answeredMessage) {
    say(L"answered");
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(WNDPROC procedure) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"cmdwrapTestClipboardHelper";
  ::RegisterClassW(&windowClass);
  return ::CreateWindowW(windowClass.lpszClassName, L"helper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         windowClass.hInstance, nullptr);
}

// Puts the helper's text on the clipboard, owned by a window that is slow
// to answer `slow`: at once, or (for WM_RENDERFORMAT) only when a program
// asks for it.
int runSlowOwner(UINT slow) {
  slowMessage = slow;
  const bool delayed = slow == WM_RENDERFORMAT;
  const HWND window = makeWindow(slowOwner);
  if (!window || !::OpenClipboard(window) || !::EmptyClipboard()) return 2;
  if (!::SetClipboardData(CF_UNICODETEXT, delayed ? nullptr : helperText()) && !delayed) return 2;
  ::CloseClipboard();
  say(L"ready");
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

int runHoldOpen() {
  const HWND window = makeWindow(::DefWindowProcW);
  if (!window || !::OpenClipboard(window)) return 2;
  say(L"ready");
  // cmdwrap opens the clipboard right after it made its window: its first
  // try finds the clipboard still held, and a later one finds it free.
  // Half a retry interval lets that first try come even on a busy machine,
  // and leaves the later ones 70 ms.
  waitFor([] {
    return ::FindWindowExW(HWND_MESSAGE, nullptr, L"cmdwrapClipboardOwner", nullptr) != nullptr;
  });
  ::Sleep(cmdwrap::win32::openRetryMs / 2);
  ::CloseClipboard();
  say(L"released");
  for (;;) ::Sleep(1000);
}

int runShow() {
  if (!::OpenClipboard(nullptr)) return 2;
  int status = 1;
  if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
      const int units = static_cast<int>(std::wcslen(text));
      std::string utf8(static_cast<std::size_t>(units) * 3, '\0');
      utf8.resize(static_cast<std::size_t>(::WideCharToMultiByte(
          CP_UTF8, 0, text, units, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
      DWORD written = 0;
      ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()),
                  &written, nullptr);
      ::GlobalUnlock(data);
      status = 0;
    }
  }
  ::CloseClipboard();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "slow-owner") return runSlowOwner(WM_DESTROYCLIPBOARD);
  if (mode == "slow-renderer") return runSlowOwner(WM_RENDERFORMAT);
  if (mode == "hold-open") return runHoldOpen();
  if (mode == "show") return runShow();
  return 2;
}
