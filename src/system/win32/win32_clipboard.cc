#include "system/win32/win32_clipboard.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "system/win32/ctrl_interrupts.h"
#include "system/win32/text.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::win32 {
namespace {

[[noreturn]] void unreachable(const std::string& why) {
  throw ClipboardFailure(ClipboardFailure::Cause::unreachable, "clipboard: " + why);
}

[[noreturn]] void unreachable(const std::string& what, DWORD error) {
  unreachable(what + " failed: " + systemMessage(error));
}

std::optional<std::wstring> utf8ToWide(std::string_view text) {
  if (text.empty()) return std::wstring();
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

// Thrown on a call's own thread at a point where it can still stop with the
// clipboard as it was, once the caller has given up on it.
struct Abandoned {};

void stopIfGivenUp(const GiveUp& givenUp) {
  if (givenUp.load()) throw Abandoned{};
}

// The clipboard, open for one read or one write. Another program may hold
// it for a moment: a few short retries, then the failure.
class ClipboardSession {
 public:
  ClipboardSession(HWND owner, const GiveUp& givenUp) {
    DWORD error = 0;
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
      if (attempt > 0) ::Sleep(openRetryMs);
      stopIfGivenUp(givenUp);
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

// Reads given up on whose threads still wait for the clipboard.
std::atomic<int> readsLeftBehind{0};

// What a call's thread shares with its caller, who may stop waiting for it.
struct Call {
  explicit Call(std::function<void(const GiveUp&)> work) : work(std::move(work)) {}
  ~Call() {
    if (done) ::CloseHandle(done);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  std::function<void(const GiveUp&)> work;
  HANDLE done = nullptr;  // set when the work has ended
  GiveUp givenUp{false};
  std::exception_ptr error;
  bool abandoned = false;  // it stopped at a safe point, given up on
};

}  // namespace

void runPromptly(std::function<void(const GiveUp&)> work, CallKind kind, unsigned long limitMs) {
  const HANDLE wake = static_cast<HANDLE>(consoleEventHandle());
  // One that came before the call: the clipboard is not even asked.
  if (wake && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) stopped();
  const auto call = std::make_shared<Call>(std::move(work));
  call->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!call->done) unreachable("CreateEventW", ::GetLastError());
  std::thread thread([call] {
    try {
      call->work(call->givenUp);
    } catch (const Abandoned&) {
      call->abandoned = true;
    } catch (...) {
      call->error = std::current_exception();
    }
    ::SetEvent(call->done);
  });
  HANDLE handles[2] = {call->done, wake};
  const DWORD count = wake ? 2 : 1;
  const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, limitMs);
  const DWORD waitError = woken == WAIT_FAILED ? ::GetLastError() : 0;
  if (woken != WAIT_OBJECT_0) call->givenUp = true;
  // A write stops at its next safe point or, past its last one, is
  // finished: either way it is waited for. A read waits for the clipboard's
  // owner, which no safe point of it can interrupt, and changes nothing:
  // unless it has ended, nothing waits for it, and its thread ends with the
  // process (see readLeftBehind).
  if (kind == CallKind::write || ::WaitForSingleObject(call->done, 0) == WAIT_OBJECT_0) {
    thread.join();
    if (call->error) std::rethrow_exception(call->error);
    // A call that finished all the same counts as done.
    if (!call->abandoned) return;
  } else {
    ++readsLeftBehind;
    thread.detach();
  }
  if (woken == WAIT_OBJECT_0 + 1) stopped();
  if (woken == WAIT_TIMEOUT) {
    unreachable("the clipboard did not answer within " + std::to_string(limitMs / 1000) +
                " seconds; it was left as it was");
  }
  unreachable("WaitForMultipleObjects", waitError);
}

bool readLeftBehind() { return readsLeftBehind.load() > 0; }

namespace {

bool textAvailable(const GiveUp& givenUp) {
  stopIfGivenUp(givenUp);
  return ::IsClipboardFormatAvailable(CF_UNICODETEXT) || ::IsClipboardFormatAvailable(CF_TEXT) ||
         ::IsClipboardFormatAvailable(CF_OEMTEXT);
}

// The clipboard's Unicode text as it is; empty when it cannot be read.
std::wstring readUnicode(const GiveUp& givenUp) {
  OwnerWindow owner;
  ClipboardSession open(owner.get(), givenUp);
  stopIfGivenUp(givenUp);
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

// The last safe point is before EmptyClipboard, which waits for the
// clipboard's owner: from there on the script is put there whatever comes,
// so that the clipboard never ends up with nothing.
void writeUnicode(const std::wstring& text, const GiveUp& givenUp) {
  OwnerWindow owner;
  ClipboardSession open(owner.get(), givenUp);
  stopIfGivenUp(givenUp);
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

std::wstring clipboardTextOf(std::string_view text, TextEncoding encoding) {
  const auto wide = encoding == TextEncoding::utf8 ? utf8ToWide(text) : cp932ToWide(text);
  if (!wide) {
    throw ClipboardFailure(ClipboardFailure::Cause::unconvertible,
                           std::string("clipboard: the script holds bytes that are not ") +
                               (encoding == TextEncoding::utf8 ? "UTF-8" : "code page 932") +
                               " text; nothing was put on the clipboard");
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
      throw ClipboardFailure(
          ClipboardFailure::Cause::unconvertible,
          "clipboard: the text holds " + cp932::refusal(code) + "; nothing was converted");
    }
    at += length;
  }
  return out;
}

// A read's thread may outlive the call: what it gives is its own until it
// has ended.
bool Win32Clipboard::hasText() {
  const auto available = std::make_shared<bool>(false);
  runPromptly([available](const GiveUp& givenUp) { *available = textAvailable(givenUp); },
              CallKind::read);
  return *available;
}

std::string Win32Clipboard::readText() {
  const auto text = std::make_shared<std::wstring>();
  runPromptly([text](const GiveUp& givenUp) { *text = readUnicode(givenUp); }, CallKind::read);
  return textFromClipboard(*text);
}

void Win32Clipboard::writeText(std::string_view text, TextEncoding encoding) {
  const std::wstring wide = clipboardTextOf(text, encoding);
  runPromptly([&](const GiveUp& givenUp) { writeUnicode(wide, givenUp); }, CallKind::write);
}

}  // namespace cmdwrap::win32
