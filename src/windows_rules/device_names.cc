#include "windows_rules/device_names.h"

#include <array>

#include "text/cp932.h"

namespace cmdwrap::win32 {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The last component of a path: after the last separator, or after the
// drive of "c:con".
std::string_view lastComponent(std::string_view name) {
  std::size_t begin = 0;
  for (std::size_t at = 0; at < name.size(); at += cp932::charLength(name, at)) {
    if (isSeparator(name[at])) begin = at + 1;
  }
  if (begin == 0 && name.size() >= 2 && name[1] == ':') begin = 2;
  return name.substr(begin);
}

}  // namespace

bool namesDevice(std::string_view name) {
  // \\.\ and //./ start the device namespace.
  if (name.size() >= 4 && isSeparator(name[0]) && isSeparator(name[1]) && name[2] == '.' &&
      isSeparator(name[3])) {
    return true;
  }
  const std::string_view component = lastComponent(name);
  if (cp932::equalIgnoringCase(component, "conin$") ||
      cp932::equalIgnoringCase(component, "conout$")) {
    return true;
  }
  // The device names count whatever follows a dot or a colon, and with
  // blanks before it.
  std::string_view base = component.substr(0, component.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  for (std::string_view device : plain) {
    if (cp932::equalIgnoringCase(base, device)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    const std::string_view stem = base.substr(0, 3);
    return cp932::equalIgnoringCase(stem, "com") || cp932::equalIgnoringCase(stem, "lpt");
  }
  return false;
}

}  // namespace cmdwrap::win32
