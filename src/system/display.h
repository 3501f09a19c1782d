// The platform side of the text window: draws the Screen model, waits for a
// key, beeps and shows the message box. A terminal draws the model; a
// headless display writes finished lines to its output streams instead.
#pragma once

#include <string_view>

#include "window/screen.h"

namespace cmdwrap {

enum class Stream { status, error };

class Display {
 public:
  virtual ~Display() = default;

  // Shows the model as it is now.
  virtual void present(const Screen& screen) = 0;

  // A line the program finished printing (code page 932, no line end).
  virtual void printed(std::string_view line, Stream stream) = 0;

  // Whether a key can be waited for; a headless display never waits.
  virtual bool interactive() const = 0;

  // Discards keys typed before, then waits for a key that ends a pause.
  // Throws Terminated when the window is closed meanwhile.
  virtual void waitForKey() = 0;

  virtual void beep() = 0;

  // Shows a modal message box over the window and returns when it is closed.
  virtual void messageBox(const Screen& screen, std::string_view caption,
                          std::string_view text) = 0;
};

}  // namespace cmdwrap
