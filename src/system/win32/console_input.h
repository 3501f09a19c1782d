// What a console input record means to a key wait: a record that ends the
// wait, one that asks for the window to be drawn again, or one to ignore.
// A pure function over the record, so that the rules can be tested without
// a console.
#pragma once

#include <windows.h>

namespace cmdwrap::win32 {

enum class InputAction {
  ignore,   // a key release, a function key, a modifier alone, mouse moves
  endWait,  // a character, a cursor or editing key, a double-click
  redraw,   // the screen buffer changed size
};

// Ends the wait: a key press that yields a character, or the arrows, Home,
// End, Page Up, Page Down, Insert, Delete or Clear; a character made with
// Alt and the number pad (it arrives when Alt is released); a double-click
// of the left button. Never: F1 to F24, Shift, Ctrl, Alt, Caps Lock, Num
// Lock, Scroll Lock or the Windows keys alone.
InputAction classifyInput(const INPUT_RECORD& record);

}  // namespace cmdwrap::win32
