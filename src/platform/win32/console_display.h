// The text window when standard output is a console. For now the console
// shows the finished lines as they are printed, written with WriteConsoleW
// so that the console's own code page does not matter; it does not draw the
// 80x24 model, never waits for a key, and beeps with MessageBeep.
#pragma once

#include "platform/display.h"

namespace cmdwrap::win32 {

class ConsoleDisplay : public Display {
 public:
  // `output` is the console screen buffer (a HANDLE).
  explicit ConsoleDisplay(void* output) : output_(output) {}
  void present(const Screen&) override {}
  void printed(std::string_view line, Stream stream) override;
  bool interactive() const override { return false; }
  void waitForKey() override {}
  void beep() override;
  void messageBox(const Screen& screen, std::string_view caption, std::string_view text) override;

 private:
  void writeLine(std::string_view line);
  void* output_;
};

// The console screen buffer of standard output, or nullptr when standard
// output is not a console.
void* consoleOutput();

}  // namespace cmdwrap::win32
