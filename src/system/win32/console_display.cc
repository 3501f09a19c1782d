#include "system/win32/console_display.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "errors/failure.h"
#include "system/win32/console_cells.h"
#include "system/win32/console_input.h"
#include "system/win32/ctrl_interrupts.h"
#include "system/win32/headless_display.h"
#include "system/win32/text.h"

namespace cmdwrap::win32 {
namespace {

constexpr DWORD maxTitle = 32768;  // a console title is shorter than 64 KB
constexpr DWORD boxPollMs = 50;

HANDLE openConsole(const wchar_t* name) {
  const HANDLE handle =
      ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// 80x24, buffer and window. The window must fit into the buffer at every
// step: shrink it first, then size the buffer, then open the window to it.
// A console that cannot show that much keeps what it can.
void sizeBuffer(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(buffer, &info)) {
    SMALL_RECT window = {0, 0,
                         static_cast<SHORT>(std::min<int>(info.srWindow.Right - info.srWindow.Left,
                                                          Screen::columns - 1)),
                         static_cast<SHORT>(std::min<int>(info.srWindow.Bottom - info.srWindow.Top,
                                                          Screen::rows - 1))};
    ::SetConsoleWindowInfo(buffer, TRUE, &window);
  }
  ::SetConsoleScreenBufferSize(buffer, COORD{Screen::columns, Screen::rows});
  const SMALL_RECT full = {0, 0, Screen::columns - 1, Screen::rows - 1};
  ::SetConsoleWindowInfo(buffer, TRUE, &full);
}

std::wstring moduleTitle() {
  std::wstring path(maxTitle, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), maxTitle);
  path.resize(length < maxTitle ? length : 0);
  return windowTitle(path);
}

// The bytes, colours and halves of a row, as the key for "did it change".
std::string rowKey(const Screen& screen, int row) {
  std::string key;
  for (int column = 0; column < Screen::columns; ++column) {
    const Screen::Cell& cell = screen.cell(column, row);
    key.push_back(static_cast<char>(cell.byte));
    key.push_back(static_cast<char>(cell.color));
    key.push_back(static_cast<char>(cell.part));
  }
  return key;
}

// The input mode for the length of one key wait, and back after it.
class WaitingMode {
 public:
  WaitingMode(HANDLE input, DWORD mode) : input_(input), mode_(mode) {
    ::SetConsoleMode(input_, waitingInputMode(mode_));
  }
  ~WaitingMode() { ::SetConsoleMode(input_, mode_); }
  WaitingMode(const WaitingMode&) = delete;
  WaitingMode& operator=(const WaitingMode&) = delete;

 private:
  HANDLE input_;
  DWORD mode_;
};

// While a message box is up on this thread: a Ctrl+C or a closing console
// presses its OK button, from a thread of its own, since the box's modal
// loop holds this one.
class BoxCloser {
 public:
  BoxCloser() : thread_(::GetCurrentThreadId()) {
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE wake = static_cast<HANDLE>(consoleEventHandle());
    if (stop_ && wake) watcher_ = std::thread([this, wake] { watch(wake); });
  }
  ~BoxCloser() {
    if (stop_) ::SetEvent(stop_);
    if (watcher_.joinable()) watcher_.join();
    if (stop_) ::CloseHandle(stop_);
  }
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;

 private:
  void watch(HANDLE wake) {
    HANDLE handles[2] = {stop_, wake};
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    // The box may not be up yet: press until it is gone.
    do {
      ::EnumThreadWindows(thread_, pressOk, 0);
    } while (::WaitForSingleObject(stop_, boxPollMs) == WAIT_TIMEOUT);
  }
  static BOOL CALLBACK pressOk(HWND window, LPARAM) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (std::wstring_view(name) == L"#32770") {  // the dialog class of message boxes
      ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
  }

  DWORD thread_;
  HANDLE stop_ = nullptr;
  std::thread watcher_;
};

std::wstring boxText(std::string_view text) {
  const auto wide = cp932ToWide(text);
  return wide ? *wide : cp932ToWideForDisplay(text);
}

// A line of the error report, again on standard error once the window is
// gone, so that it stays readable where the program was started.
void repeatOnStandardError(const std::string& line) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!isConsole(error)) {
    writeLine(Stream::error, line, lineCodePage());
    return;
  }
  const std::wstring text = cp932ToWideForDisplay(line) + L"\r\n";
  std::wstring_view rest = text;
  while (!rest.empty()) {
    DWORD wrote = 0;
    if (!::WriteConsoleW(error, rest.data(), static_cast<DWORD>(rest.size()), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    rest.remove_prefix(wrote);
  }
}

}  // namespace

std::wstring windowTitle(std::wstring_view modulePath) {
  const std::size_t slash = modulePath.find_last_of(L"\\/");
  std::wstring_view name =
      slash == std::wstring_view::npos ? modulePath : modulePath.substr(slash + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring_view::npos && dot > 0) name = name.substr(0, dot);
  return std::wstring(name);
}

unsigned long waitingInputMode(unsigned long mode) {
  mode |= ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  // Keys as key records, not as terminal sequences.
  mode &= ~static_cast<unsigned long>(ENABLE_QUICK_EDIT_MODE | ENABLE_VIRTUAL_TERMINAL_INPUT);
  return mode;
}

std::unique_ptr<ConsoleDisplay> ConsoleDisplay::open() {
  // A console without a window (a program started with CREATE_NO_WINDOW, as
  // build tools and editors start theirs) has nobody to read it or press a
  // key: it gets plain lines, as no console does.
  if (!isConsole(::GetStdHandle(STD_OUTPUT_HANDLE)) || ::GetConsoleWindow() == nullptr) {
    return nullptr;
  }
  std::unique_ptr<ConsoleDisplay> display(new ConsoleDisplay());
  // CONOUT$ is the buffer active now, whichever handle standard output has.
  display->previous_ = openConsole(L"CONOUT$");
  if (!display->previous_) return nullptr;
  const HANDLE buffer =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return nullptr;
  display->buffer_ = buffer;
  if (!::SetConsoleActiveScreenBuffer(buffer)) return nullptr;
  sizeBuffer(buffer);

  std::wstring title(maxTitle, L'\0');
  ::SetLastError(ERROR_SUCCESS);
  const DWORD length = ::GetConsoleTitleW(title.data(), maxTitle);
  if (length > 0 || ::GetLastError() == ERROR_SUCCESS) {
    title.resize(std::min(length, maxTitle));
    display->title_ = std::move(title);
    display->restoreTitle_ = true;
  }
  ::SetConsoleTitleW(moduleTitle().c_str());

  // Keys come from the console even when standard input is redirected.
  display->input_ = openConsole(L"CONIN$");
  DWORD mode = 0;
  if (display->input_ && ::GetConsoleMode(display->input_, &mode)) {
    display->savedInputMode_ = mode;
    display->restoreInputMode_ = true;
    // Ctrl+C reaches the handler, and so stops the run, even where the
    // program that started this one had turned that off.
    display->inputMode_ = mode | ENABLE_PROCESSED_INPUT;
    ::SetConsoleMode(display->input_, display->inputMode_);
  } else if (display->input_) {
    ::CloseHandle(display->input_);
    display->input_ = nullptr;
  }
  display->draw(display->shown_, true);
  return display;
}

ConsoleDisplay::~ConsoleDisplay() {
  if (input_) {
    if (restoreInputMode_) ::SetConsoleMode(input_, savedInputMode_);
    ::CloseHandle(input_);
  }
  if (restoreTitle_) ::SetConsoleTitleW(title_.c_str());
  if (previous_) {
    ::SetConsoleActiveScreenBuffer(previous_);
    ::CloseHandle(previous_);
  }
  if (buffer_) ::CloseHandle(buffer_);
  for (const std::string& line : errorLines_) repeatOnStandardError(line);
}

void ConsoleDisplay::draw(const Screen& screen, bool all) {
  drawn_.resize(Screen::rows);
  for (int row = 0; row < Screen::rows; ++row) {
    std::string key = rowKey(screen, row);
    if (!all && key == drawn_[row]) continue;
    const ConsoleRow cells = consoleRow(screen, row);
    SMALL_RECT region = {0, static_cast<SHORT>(row), Screen::columns - 1, static_cast<SHORT>(row)};
    ::WriteConsoleOutputW(buffer_, cells.data(), COORD{Screen::columns, 1}, COORD{0, 0}, &region);
    drawn_[row] = std::move(key);
  }
  ::SetConsoleCursorPosition(
      buffer_, COORD{static_cast<SHORT>(screen.column()), static_cast<SHORT>(screen.row())});
  shown_ = screen;
}

void ConsoleDisplay::present(const Screen& screen) { draw(screen, false); }

void ConsoleDisplay::printed(std::string_view line, Stream stream) {
  if (stream == Stream::error) errorLines_.emplace_back(line);
}

bool ConsoleDisplay::interactive() const { return input_ != nullptr; }

void ConsoleDisplay::beep() { ::MessageBeep(MB_OK); }

void ConsoleDisplay::waitForKey() {
  if (!input_) return;
  ::FlushConsoleInputBuffer(input_);  // keys typed before do not count
  const WaitingMode waiting(input_, inputMode_);
  const HANDLE wake = static_cast<HANDLE>(consoleEventHandle());
  HANDLE handles[2] = {input_, wake};
  const DWORD count = wake ? 2 : 1;
  for (;;) {
    if (windowClosing()) throw Terminated{Outcome::windowClosed};
    if (takeInterrupt()) return;  // Ctrl+C during a wait ends it like a key
    const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) {
      // Woken with nothing left to take: the Ctrl+C was taken meanwhile.
      // Rearm, and look again above, so that one that came since counts.
      if (!windowClosing()) ::ResetEvent(wake);
      continue;
    }
    INPUT_RECORD records[32];
    DWORD got = 0;
    // A console that cannot be waited for or read is gone.
    if (woken != WAIT_OBJECT_0 || !::ReadConsoleInputW(input_, records, 32, &got)) {
      throw Terminated{Outcome::windowClosed};
    }
    for (DWORD i = 0; i < got; ++i) {
      switch (classifyInput(records[i])) {
        case InputAction::endWait:
          return;
        case InputAction::redraw:
          draw(shown_, true);
          break;
        case InputAction::ignore:
          break;
      }
    }
  }
}

void ConsoleDisplay::messageBox(const Screen&, std::string_view caption, std::string_view text) {
  const std::wstring wideCaption = boxText(caption);
  const std::wstring wideText = boxText(text);
  {
    const BoxCloser closer;
    ::MessageBoxW(::GetConsoleWindow(), wideText.c_str(), wideCaption.c_str(),
                  MB_OK | MB_ICONINFORMATION);
  }
  if (windowClosing()) throw Terminated{Outcome::windowClosed};
  takeInterrupt();  // a Ctrl+C closed the box like its button
}

}  // namespace cmdwrap::win32
