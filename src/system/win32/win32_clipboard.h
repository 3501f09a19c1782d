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
// event, for at most the time limit: a Ctrl+C or a closing window makes the
// call throw at once, and a clipboard that does not answer within the limit
// makes it fail then. A read changes nothing, and may wait for another
// program that renders its text late (delayed rendering) with no way to
// stop it: a read given up on is left to its thread, which ends with the
// process. A write stops at its next safe point, with the clipboard as it
// was; one that has begun to empty the clipboard cannot stop so: it is
// waited for (the system bounds how long the clipboard's owner may take),
// and then counts as done, so that nothing changes the clipboard after the
// run has reported.
#pragma once

#include <atomic>
#include <functional>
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

// Set when the caller has given up on a call; read by the call at its safe
// points.
using GiveUp = std::atomic<bool>;

enum class CallKind { read, write };

// Runs `work` on a thread of its own and waits for it, for a Ctrl+C or a
// closing window, or for `limitMs`, as the clipboard's calls are run (see
// above). Throws ClipboardFailure (unreachable) when the call was given up
// on, and what `work` threw.
void runPromptly(std::function<void(const GiveUp&)> work, CallKind kind,
                 unsigned long limitMs = clipboardTimeoutMs);

// Whether a read given up on may still wait for the clipboard: the process
// must then end without waiting for its thread (TerminateProcess, whose
// exit status holds whatever that thread does meanwhile).
bool readLeftBehind();

}  // namespace cmdwrap::win32
