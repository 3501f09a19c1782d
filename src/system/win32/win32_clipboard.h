// The Windows clipboard, as Unicode text. The script goes there as
// CF_UNICODETEXT converted from the encoding the caller names (code page 932,
// or UTF-8 for a script made from a UTF-8 syntax file), and the system
// offers it as CF_TEXT too.
// Text is read as CF_UNICODETEXT whenever any text format is there and
// converted to code page 932 strictly, so that Japanese text survives on a
// system whose ANSI code page is not 932.
//
// The clipboard is opened for the moment of one read or one write, owned by
// a hidden message-only window of the program's own, with a few short
// retries while another program holds it. Each call runs on a thread of its
// own and is waited for together with the console's Ctrl+C and closing
// event: a Ctrl+C or a closing window makes the call throw, and a clipboard
// that does not answer within a few seconds makes it fail, as soon as the
// call's thread has stopped with the clipboard as it was. A write that has
// begun to empty the clipboard cannot stop so: it is waited for (the system
// bounds how long the clipboard's owner may take), and then counts as done.
// No thread outlives its call.
#pragma once

#include <string>
#include <string_view>

#include "system/clipboard.h"

namespace cmdwrap::win32 {

class Win32Clipboard : public Clipboard {
 public:
  bool hasText() override;
  std::string readText() override;
  void writeText(std::string_view text, TextEncoding encoding) override;
};

// The text to put on the clipboard for the script `text`, whose bytes are
// `encoding`. Throws ClipboardFailure (unconvertible) when they are not.
std::wstring clipboardTextOf(std::string_view text, TextEncoding encoding);

// The clipboard's Unicode text up to its first NUL, in code page 932.
// Throws ClipboardFailure (unconvertible) naming the first character that
// code page 932 cannot hold unchanged.
std::string textFromClipboard(std::wstring_view text);

// How long a call waits for the clipboard, and how often and how long apart
// it tries to open it.
constexpr unsigned long clipboardTimeoutMs = 5000;
constexpr int openAttempts = 5;
constexpr unsigned long openRetryMs = 20;

}  // namespace cmdwrap::win32
