// The text window when standard output is not a terminal, or is one that
// cannot draw (TERM dumb, empty or unset): every finished line goes out at
// once as a UTF-8 text line, status lines to standard output and the error
// report to standard error. Nothing ever waits.
#pragma once

#include "system/display.h"

namespace cmdwrap::linux_system {

class HeadlessDisplay : public Display {
 public:
  void present(const Screen&) override {}
  void printed(std::string_view line, Stream stream) override;
  bool interactive() const override { return false; }
  void waitForKey() override {}
  void beep() override {}
  void messageBox(const Screen& screen, std::string_view caption, std::string_view text) override;
};

// Writes all of `text` to `fd`, retrying short writes; errors are ignored,
// since there is no other place left to report them.
void writeAll(int fd, std::string_view text);

}  // namespace cmdwrap::linux_system
