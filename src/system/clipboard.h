// The desktop clipboard, plain text only. Texts are code-page-932 byte
// strings whose lines end in CR LF; the platform converts them at its edge,
// line ends too where the desktop's are others. Every failure throws
// ClipboardFailure with a reason that says what is missing.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "errors/failure.h"
#include "text/text_encoding.h"

namespace cmdwrap {

// Its cause is unreachable or unconvertible; file_errors.h gives its number.
class ClipboardFailure : public std::runtime_error {
 public:
  using Cause = FileCause;
  ClipboardFailure(Cause cause, std::string reason)
      : std::runtime_error("clipboard failure"), cause_(cause), reason_(std::move(reason)) {}
  Cause cause() const { return cause_; }
  const std::string& reason() const { return reason_; }  // code page 932

 private:
  Cause cause_;
  std::string reason_;
};

// What every platform keeps: a Ctrl+C, a hangup or a closed window during a
// call makes the call return (or throw ClipboardFailure) promptly instead of
// waiting for the clipboard; the caller's next checkpoint then stops the
// program, and a failure caused by the stop is not reported. A call never
// waits longer than a few seconds for a clipboard that does not answer (more
// for a large script). Whatever a call reports is what the clipboard holds:
// nothing the call started changes it once the call has returned.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Whether the clipboard holds text.
  virtual bool hasText() = 0;
  // The clipboard's text up to its first NUL byte.
  virtual std::string readText() = 0;
  // Replaces the clipboard's content by `text`, whose bytes are `encoding`;
  // bytes that are not that encoding's text throw (unconvertible) and leave
  // the clipboard as it was.
  virtual void writeText(std::string_view text, TextEncoding encoding) = 0;
};

}  // namespace cmdwrap
