#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/cp932_unicode.h"
#include "platform/utf8.h"
#include "platform/win32/ctrl_interrupts.h"
#include "platform/win32/text.h"

namespace cmdwrap::win32 {
namespace {

[[noreturn]] void unreachable(const std::string& why) {
  throw ClipboardFailure(ClipboardFailure::Cause::unreachable, "clipboard: " + why);
}

[[noreturn]] void unreachable(const std::string& what, DWORD error) {
  unreachable(what + " failed: " + systemMessage(error));
}

std::optional<std::wstring> utf8ToWide(std::string_view text) {
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

// The hidden window that owns the clipboard while this program writes it.
// Without an owner, EmptyClipboard leaves the clipboard to no one and
// SetClipboardData fails.
class OwnerWindow {
 public:
  OwnerWindow() {
    static const ATOM windowClass = registerClass();
    if (windowClass == 0) unreachable("RegisterClassExW", ::GetLastError());
    window_ = ::CreateWindowExW(0, MAKEINTATOM(windowClass), L"cmdwrap clipboard", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window_) unreachable("CreateWindowExW", ::GetLastError());
  }
  ~OwnerWindow() { ::DestroyWindow(window_); }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND get() const { return window_; }

 private:
  static ATOM registerClass() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"cmdwrapClipboardOwner";
    return ::RegisterClassExW(&windowClass);
  }
  HWND window_;
};

// The clipboard, open for one read or one write. Another program may hold
// it for a moment: a few short retries, then the failure.
class ClipboardSession {
 public:
  explicit ClipboardSession(HWND owner) {
    DWORD error = 0;
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
      if (attempt > 0) ::Sleep(openRetryMs);
      if (::OpenClipboard(owner)) return;
      error = ::GetLastError();
    }
    unreachable("another program holds the clipboard open; OpenClipboard", error);
  }
  ~ClipboardSession() { ::CloseClipboard(); }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
};

// A Ctrl+C or a closing console: the caller's checkpoint stops the program,
// and this failure is not reported.
[[noreturn]] void stopped() { unreachable("stopped before the clipboard answered"); }

// Runs `work` on a thread of its own and waits for it, for a Ctrl+C or a
// closing window, or for the time limit. A stopped or late call leaves the
// thread to finish by itself: it holds everything it uses.
void runPromptly(std::function<void()> work) {
  const HANDLE wake = static_cast<HANDLE>(consoleEventHandle());
  // One that came before the call: the clipboard is not even asked.
  if (wake && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) stopped();
  struct Job {
    std::function<void()> work;
    std::exception_ptr error;
    HANDLE done = nullptr;
    ~Job() {
      if (done) ::CloseHandle(done);
    }
  };
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!job->done) unreachable("CreateEventW", ::GetLastError());
  std::thread([job] {
    try {
      job->work();
    } catch (...) {
      job->error = std::current_exception();
    }
    ::SetEvent(job->done);
  }).detach();

  HANDLE handles[2] = {job->done, wake};
  const DWORD count = wake ? 2 : 1;
  const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, clipboardTimeoutMs);
  if (woken == WAIT_OBJECT_0) {
    if (job->error) std::rethrow_exception(job->error);
    return;
  }
  if (woken == WAIT_OBJECT_0 + 1) stopped();
  if (woken == WAIT_TIMEOUT) {
    unreachable("the clipboard did not answer within " + std::to_string(clipboardTimeoutMs / 1000) +
                " seconds");
  }
  unreachable("WaitForMultipleObjects", ::GetLastError());
}

bool textAvailable() {
  return ::IsClipboardFormatAvailable(CF_UNICODETEXT) || ::IsClipboardFormatAvailable(CF_TEXT) ||
         ::IsClipboardFormatAvailable(CF_OEMTEXT);
}

// The clipboard's Unicode text as it is; empty when it cannot be read.
std::wstring readUnicode() {
  OwnerWindow owner;
  ClipboardSession open(owner.get());
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (!data) return {};
  const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
  if (!text) return {};
  // The text ends at its first NUL, and never past the memory that holds it.
  const std::size_t units = ::GlobalSize(data) / sizeof(wchar_t);
  const std::wstring result(text, std::find(text, text + units, L'\0'));
  ::GlobalUnlock(data);
  return result;
}

void writeUnicode(const std::wstring& text) {
  OwnerWindow owner;
  ClipboardSession open(owner.get());
  if (!::EmptyClipboard()) unreachable("EmptyClipboard", ::GetLastError());
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) unreachable("GlobalAlloc", ::GetLastError());
  void* target = ::GlobalLock(memory);
  if (!target) {
    const DWORD error = ::GetLastError();
    ::GlobalFree(memory);
    unreachable("GlobalLock", error);
  }
  std::memcpy(target, text.c_str(), bytes);
  ::GlobalUnlock(memory);
  // The clipboard owns the memory once SetClipboardData succeeded.
  if (!::SetClipboardData(CF_UNICODETEXT, memory)) {
    const DWORD error = ::GetLastError();
    ::GlobalFree(memory);
    unreachable("SetClipboardData", error);
  }
}

}  // namespace

std::wstring clipboardTextOf(std::string_view text) {
  const auto wide = utf8::isBeyondAscii(text) ? utf8ToWide(text) : cp932ToWide(text);
  if (!wide) {
    throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                           "clipboard: the script holds bytes that are not code page 932 "
                           "text; nothing was put on the clipboard");
  }
  return *wide;
}

std::string textFromClipboard(std::wstring_view text) {
  text = text.substr(0, text.find(L'\0'));
  // Exact, by the same table as names and as on Linux: text that code
  // page 932 would change is not what the user copied.
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = wideCharLength(text, at);
    const char32_t code = codePointOf(text.substr(at, length));
    if (!cp932::appendFromUnicode(code, out)) {
      throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                             "clipboard: the text holds " + cp932::refusal(code) +
                                 "; nothing was converted");
    }
    at += length;
  }
  return out;
}

bool Win32Clipboard::hasText() {
  auto available = std::make_shared<bool>(false);
  runPromptly([available] { *available = textAvailable(); });
  return *available;
}

std::string Win32Clipboard::readText() {
  auto text = std::make_shared<std::wstring>();
  runPromptly([text] { *text = readUnicode(); });
  return textFromClipboard(*text);
}

void Win32Clipboard::writeText(std::string_view text) {
  auto wide = std::make_shared<const std::wstring>(clipboardTextOf(text));
  runPromptly([wide] { writeUnicode(*wide); });
}

}  // namespace cmdwrap::win32
