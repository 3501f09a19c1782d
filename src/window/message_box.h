// The message box drawn over the text window: a frame with the caption, an
// information mark, the text and an OK button, made of plain ASCII so that
// every terminal gives it the same width.
#pragma once

#include <string_view>

#include "window/screen.h"

namespace cmdwrap {

struct MessageBoxLayout {
  Screen screen;  // the window with the box drawn over it
  int buttonRow;  // where the OK button is
  int buttonColumn;
  int buttonWidth;
};

MessageBoxLayout drawMessageBox(const Screen& window, std::string_view caption,
                                std::string_view text);

}  // namespace cmdwrap
