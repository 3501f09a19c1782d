// What the shell tests under Wine need from the Windows side of a desktop.
//   desktop_helper keep        keeps the prefix's desktop in use: Wine
//                              closes a desktop, and with it the clipboard it
//                              holds, soon after its last program has ended,
//                              and the next program then waits for a new one,
//                              longer than the program's limit for a
//                              clipboard call on a busy machine. Opens the
//                              clipboard once, so that it is up, writes
//                              "ready" and answers messages until it is
//                              killed (wineserver -k).
//   desktop_helper clipboard   writes the clipboard's Unicode text as UTF-8
//                              as Windows programs see it; exit status 3
//                              when it holds no text, 1 when it cannot be
//                              opened.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HWND messageWindow() {
  return ::CreateWindowExW(0, L"STATIC", L"cmdwrap desktop helper", 0, 0, 0, 0, 0, HWND_MESSAGE,
                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

int failed(const char* call) {
  std::fprintf(stderr, "desktop_helper: %s failed (%lu)\n", call, ::GetLastError());
  return 1;
}

int keep() {
  const HWND window = messageWindow();
  if (!window) return failed("CreateWindowExW");
  if (!::OpenClipboard(window)) return failed("OpenClipboard");
  ::IsClipboardFormatAvailable(CF_UNICODETEXT);
  ::CloseClipboard();
  std::puts("ready");
  std::fflush(stdout);
  // Messages are answered: a thread with a window that never reads them can
  // hold up whoever sends it one.
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

int printClipboard() {
  const HWND window = messageWindow();
  if (!window) return failed("CreateWindowExW");
  if (!::OpenClipboard(window)) return failed("OpenClipboard");
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  const auto* text = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
  if (!text) {
    ::CloseClipboard();
    return 3;
  }
  const std::wstring wide(text, wcsnlen(text, ::GlobalSize(data) / sizeof(wchar_t)));
  ::GlobalUnlock(data);
  ::CloseClipboard();
  std::string utf8(
      static_cast<std::size_t>(::WideCharToMultiByte(
          CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "keep") == 0) return keep();
  if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0) return printClipboard();
  std::fputs("usage: desktop_helper keep|clipboard\n", stderr);
  return 2;
}
