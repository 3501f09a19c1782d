// The text window when standard output is not a console (a pipe, a file, or
// no console at all): every finished line goes out at once as a text line
// ended by CR LF, status lines to standard output and the error report to
// standard error. The text is in the console's output code page when the
// process has a console, else in the ANSI code page. Nothing ever waits, and
// no console function is called for the lines.
#pragma once

#include <string_view>

#include "system/display.h"

namespace cmdwrap::win32 {

class HeadlessDisplay : public Display {
 public:
  HeadlessDisplay();
  void present(const Screen&) override {}
  void printed(std::string_view line, Stream stream) override;
  bool interactive() const override { return false; }
  void waitForKey() override {}
  void beep() override {}
  void messageBox(const Screen& screen, std::string_view caption, std::string_view text) override;

 private:
  unsigned codePage_;
};

// Writes a code-page-932 line to standard output or standard error in the
// code page `codePage`, followed by CR LF. Errors are ignored, since there
// is no other place left to report them.
void writeLine(Stream stream, std::string_view line, unsigned codePage);

// The code page for text lines: the console's output code page when the
// process has a console, else the ANSI code page.
unsigned lineCodePage();

}  // namespace cmdwrap::win32
