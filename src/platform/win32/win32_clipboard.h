// The Windows clipboard. Not built yet: every call reports that no clipboard
// can be reached, so that runs with a file on both sides work and the others
// stop with the clipboard's report.
#pragma once

#include "platform/clipboard.h"

namespace cmdwrap::win32 {

class Win32Clipboard : public Clipboard {
 public:
  bool hasText() override;
  std::string readText() override;
  void writeText(std::string_view text) override;
};

}  // namespace cmdwrap::win32
