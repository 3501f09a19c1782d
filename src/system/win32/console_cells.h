// One row of the Screen model as console cells for WriteConsoleOutputW. The
// colour byte is the cell's attribute as it is. A double-byte character
// takes its two cells as a console with a double-byte code page holds it:
// the character in both, the first marked COMMON_LVB_LEADING_BYTE and the
// second COMMON_LVB_TRAILING_BYTE, so that every later column stays where
// the model has it (Wine ignores the marks and draws the character twice).
// A byte that is no character (a control byte, half of a character cut off
// by the edge) shows as "?", or blank for the second half of a character
// whose first half was overwritten.
#pragma once

#include <windows.h>

#include <array>

#include "window/screen.h"

namespace cmdwrap::win32 {

using ConsoleRow = std::array<CHAR_INFO, Screen::columns>;

ConsoleRow consoleRow(const Screen& screen, int row);

}  // namespace cmdwrap::win32
