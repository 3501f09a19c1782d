// Names that Windows gives to devices rather than to files: CON, PRN, AUX,
// NUL, COM1 to COM9 and LPT1 to LPT9 in any folder, with or without an
// extension ("con.sbs" opens the console), CONIN$ and CONOUT$, and every
// name of the device namespace (\\.\...). Plain text rules, no system calls.
#pragma once

#include <string_view>

namespace cmdwrap::win32 {

// True when the code-page-932 name `name` opens a device.
bool namesDevice(std::string_view name);

}  // namespace cmdwrap::win32
