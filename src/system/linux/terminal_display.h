// The text window on a terminal: the alternate screen, titled "cmdwrap",
// with echo off from the start. The Screen model is drawn at the top left,
// row by row, each row positioned explicitly and only when it changed. A
// terminal of fewer than 24 rows shows the rows around the cursor.
// Keys are read from the terminal device even when standard input is
// redirected. The destructor restores every terminal mode.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "system/display.h"

namespace cmdwrap::linux_system {

class TerminalDisplay : public Display {
 public:
  // `in` is read for keys and `out` drawn on; both belong to the terminal.
  TerminalDisplay(int in, int out);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void present(const Screen& screen) override;
  void printed(std::string_view line, Stream stream) override;
  bool interactive() const override { return true; }
  void waitForKey() override;
  void beep() override;
  void messageBox(const Screen& screen, std::string_view caption, std::string_view text) override;

 private:
  struct Size {
    int rows;
    int columns;
  };
  // Waits until a key ends the wait; with `button`, a left click inside it
  // ends it too. Returns after the key; throws Terminated on hangup.
  void waitForInput(int buttonRow, int buttonColumn, int buttonWidth);
  Size size() const;
  void open();     // the window's modes and screen
  void close();    // every mode back as it was
  void suspend();  // stops the program until it is continued
  void draw(const Screen& screen, bool all);

  int in_;
  int out_;
  termios saved_{};
  bool restoreModes_ = false;
  std::vector<std::string> drawn_;  // what each terminal row shows now
  Size drawnSize_{0, 0};
  Screen shown_;  // the screen last drawn, to draw again after a resize
  // The window's row shown on the terminal's first row.
  int top_ = 0;
  std::vector<std::string> errorLines_;  // repeated on standard error at the end
};

}  // namespace cmdwrap::linux_system
