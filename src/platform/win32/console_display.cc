/*
 * Sends printed lines and message boxes alike through writeLine, which converts them to UTF-16 and
 * writes them to the handle given at construction.
 */
#include "platform/win32/console_display.h"

#include <windows.h>

#include <string>

#include "platform/win32/text.h"

namespace cmdwrap::win32 {

void* consoleOutput() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so redirected output gives nullptr.
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
    return nullptr;
  }
  return output;
}

void ConsoleDisplay::writeLine(std::string_view line) {
  const std::wstring text = cp932ToWideForDisplay(line) + L"\r\n";
  std::wstring_view rest = text;
  while (!rest.empty()) {
    DWORD wrote = 0;
    // A console that stops taking text ends the line: never spin on it.
    if (!::WriteConsoleW(output_, rest.data(), static_cast<DWORD>(rest.size()), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    // One call may take only part of the text: with 4 of 10 units written, the loop goes on with
    // 6.
    rest.remove_prefix(wrote);
  }
}

void ConsoleDisplay::printed(std::string_view line, Stream) { writeLine(line); }

void ConsoleDisplay::beep() { ::MessageBeep(MB_OK); }

void ConsoleDisplay::messageBox(const Screen&, std::string_view caption, std::string_view text) {
  std::string line(caption);
  line += ": ";
  line += text;
  writeLine(line);
}

}  // namespace cmdwrap::win32
