// The desktop clipboard through the standard command-line tools: wl-paste
// and wl-copy on Wayland, xclip (or xsel) on X.
// Text is UTF-8 there and code page 932 here; nothing is converted lossily.
// Lines end in LF there and in CR LF here: an LF without its CR gets one on
// the way in, and each CR LF of the script is an LF on the way out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/clipboard.h"
#include "system/linux/process.h"

namespace cmdwrap::linux_system {

class ToolClipboard : public Clipboard {
 public:
  bool hasText() override;
  std::string readText() override;
  void writeText(std::string_view text, TextEncoding encoding) override;

 private:
  enum class Tools { wayland, xclip, xsel };
  Tools tools();  // throws ClipboardFailure when no clipboard can be reached
  // The clipboard's bytes as they are, within `timeoutMs`; `late` is the
  // failure when the tool does not answer in time ("" for the usual one).
  ToolRun readRaw(const std::string& target, int timeoutMs, const std::string& late = "");
  std::optional<Tools> tools_;
  std::optional<std::string> textTarget_;  // the X target or Wayland type holding text
};

}  // namespace cmdwrap::linux_system
