#include "platform/win32/win32_clipboard.h"

namespace cmdwrap::win32 {
namespace {

[[noreturn]] void unreachable() {
  throw ClipboardFailure(ClipboardFailure::Cause::unreachable,
                         "clipboard: this build of cmdwrap.exe cannot reach the clipboard yet; "
                         "name both files with /I and /O");
}

}  // namespace

bool Win32Clipboard::hasText() { unreachable(); }
std::string Win32Clipboard::readText() { unreachable(); }
void Win32Clipboard::writeText(std::string_view) { unreachable(); }

}  // namespace cmdwrap::win32
