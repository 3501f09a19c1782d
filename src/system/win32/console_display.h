// The text window when standard output is a console: the program's own
// console screen buffer of 80 columns by 24 rows, made the active one and
// titled with the program's name. The Screen model is drawn into it row by
// row, only the rows that changed, with WriteConsoleOutputW. Keys are read
// from the console's input (CONIN$) even when standard input is redirected.
// The message box is the system's, owned by the console window. Every
// ending gives the console back as it was: the buffer that was active
// before, the title and the input mode.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/display.h"

namespace cmdwrap::win32 {

class ConsoleDisplay : public Display {
 public:
  // The window on the console of standard output, or nullptr when standard
  // output is not a console, the console has no window, or no screen buffer
  // can be made there.
  static std::unique_ptr<ConsoleDisplay> open();
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  void present(const Screen& screen) override;
  void printed(std::string_view line, Stream stream) override;
  bool interactive() const override;
  // Ctrl+C ends the wait like a key; a closing console throws Terminated.
  void waitForKey() override;
  void beep() override;
  // MessageBoxW over the console window. Ctrl+C closes it like its button;
  // a closing console closes it and throws Terminated.
  void messageBox(const Screen& screen, std::string_view caption, std::string_view text) override;

 private:
  ConsoleDisplay() = default;
  void draw(const Screen& screen, bool all);

  void* previous_ = nullptr;          // the screen buffer that was active (HANDLE)
  void* buffer_ = nullptr;            // the program's own
  void* input_ = nullptr;             // the console's input, or nullptr
  unsigned long savedInputMode_ = 0;  // as the console had it
  unsigned long inputMode_ = 0;       // while the program runs
  bool restoreInputMode_ = false;
  std::wstring title_;
  bool restoreTitle_ = false;
  std::vector<std::string> drawn_;       // what each row shows now
  Screen shown_;                         // the screen last drawn, to draw again
  std::vector<std::string> errorLines_;  // repeated on standard error at the end
};

// The console window's title for the program file `modulePath`: its name
// without folder and extension.
std::wstring windowTitle(std::wstring_view modulePath);

// The input mode while a key is waited for: mouse and window events on,
// Quick Edit off (so that a click is a click, not a selection), Ctrl+C
// still handled by the system.
unsigned long waitingInputMode(unsigned long mode);

}  // namespace cmdwrap::win32
