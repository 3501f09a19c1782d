/*
 * Turns each code-page-932 line or message into UTF-8 and passes it, line feed included, as one
 * string to writeAll, which loops until the descriptor has taken every byte or a write fails.
 */
#include "system/linux/headless_display.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "text/cp932_unicode.h"

namespace cmdwrap::linux_system {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    // A result of 0 ends the loop as well, since repeating a write that makes no progress could
    // spin forever.
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

void HeadlessDisplay::printed(std::string_view line, Stream stream) {
  writeAll(stream == Stream::error ? STDERR_FILENO : STDOUT_FILENO,
           cp932ToUtf8ForDisplay(line) + "\n");
}

void HeadlessDisplay::messageBox(const Screen&, std::string_view caption, std::string_view text) {
  writeAll(STDERR_FILENO,
           cp932ToUtf8ForDisplay(caption) + ": " + cp932ToUtf8ForDisplay(text) + "\n");
}

}  // namespace cmdwrap::linux_system
