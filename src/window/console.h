// The text window the program prints to: the Screen model plus the Display
// that shows it. Also the two fixed texts of the window, the pause and the
// run-time error report.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/failure.h"
#include "system/display.h"
#include "window/screen.h"

namespace cmdwrap {

// The console's number format: a sign place (blank or minus), the digits and
// one trailing blank.
std::string numberItem(long long value);

class Console {
 public:
  explicit Console(Display& display) : display_(display) {}

  void locate(int column, int row) { screen_.locate(column, row); }
  void setColor(int code) { screen_.setColor(code); }

  // Prints the items at the cursor, then CR LF.
  void printLine(std::initializer_list<std::string_view> items);

  // Writes the pause notice with `position`, waits for a key, writes CR LF.
  void pause(unsigned position);

  // Writes the run-time error report and waits for a key like the pause.
  void reportError(const RuntimeError& error);

  void beep() { display_.beep(); }
  void messageBox(std::string_view caption, std::string_view text);

  const Screen& screen() const { return screen_; }

 private:
  void waitForKey();

  Display& display_;
  Screen screen_;
};

}  // namespace cmdwrap
