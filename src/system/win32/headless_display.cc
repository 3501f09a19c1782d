#include "system/win32/headless_display.h"

#include <windows.h>

#include <string>

#include "system/win32/text.h"

namespace cmdwrap::win32 {
namespace {

void writeAll(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(bytes.size());
    // A failed write, or one that makes no progress, ends it: never retry
    // a handle that does not take the text.
    if (!::WriteFile(handle, bytes.data(), size, &wrote, nullptr) || wrote == 0) return;
    bytes.remove_prefix(wrote);
  }
}

}  // namespace

unsigned lineCodePage() {
  const UINT console = ::GetConsoleOutputCP();  // 0 without a console
  return console != 0 ? console : ::GetACP();
}

void writeLine(Stream stream, std::string_view line, unsigned codePage) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  writeAll(handle, wideToCodePage(cp932ToWideForDisplay(line), codePage) + "\r\n");
}

HeadlessDisplay::HeadlessDisplay() : codePage_(lineCodePage()) {}

void HeadlessDisplay::printed(std::string_view line, Stream stream) {
  writeLine(stream, line, codePage_);
}

void HeadlessDisplay::messageBox(const Screen&, std::string_view caption, std::string_view text) {
  std::string line(caption);
  line += ": ";
  line += text;
  writeLine(Stream::error, line, codePage_);
}

}  // namespace cmdwrap::win32
