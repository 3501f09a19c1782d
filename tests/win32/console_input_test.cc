// Which console input records end a key wait, which draw the window again,
// and which are ignored: a table of records as the console delivers them.
#include "system/win32/console_input.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdwrap::win32 {
namespace {

// Builds a key record from the fields the cases vary. A character of 0 means the key produced
// none, as with the arrows, and state holds the modifier bits held down at the time. The character
// is separate from the direction because a release can carry one: Alt with the number pad delivers
// its character when Alt is let go, so that case is key(false, VK_MENU, L'A').
INPUT_RECORD key(bool down, WORD virtualKey, wchar_t character = 0, DWORD state = 0) {
  // Zeroed first, so that the fields not set below, such as the scan code, hold 0 and not leftover
  // stack contents.
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

INPUT_RECORD press(WORD virtualKey, wchar_t character = 0, DWORD state = 0) {
  return key(true, virtualKey, character, state);
}

// Buttons tells which buttons are down after the event, flags what kind of event it was. Flags of
// 0 mean a button changed state, so (FROM_LEFT_1ST_BUTTON_PRESSED, 0) is a click and (0, 0) its
// release. The position is the same in all cases.
INPUT_RECORD mouse(DWORD buttons, DWORD flags) {
  INPUT_RECORD record = {};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwMousePosition = COORD{10, 5};
  record.Event.MouseEvent.dwButtonState = buttons;
  record.Event.MouseEvent.dwEventFlags = flags;
  return record;
}

// For records told apart by their type alone; the rest stays zero, so the resize case carries a
// buffer size of 0 by 0.
INPUT_RECORD event(WORD type) {
  INPUT_RECORD record = {};
  record.EventType = type;
  return record;
}

struct Case {
  const char* what;
  INPUT_RECORD record;
  InputAction action;
};

// Neighbouring cases differ in one field to pin down what decides. VK_PROCESSKEY ends the wait
// with 0x3042 but not without a character, and so does the release of VK_MENU with L'A'. A
// character is not enough by itself: F2 with L'q' is ignored, and so is the release of A. Nor is
// it required: Home ends the wait with none.
TEST(ConsoleInput, WhatEndsTheWait) {
  using A = InputAction;
  // A new row needs a description of its own, since that is what identifies it when it fails.
  const Case cases[] = {
      {"a letter", press('A', L'a'), A::endWait},
      {"a capital letter", press('A', L'A', SHIFT_PRESSED), A::endWait},
      {"a digit", press('7', L'7'), A::endWait},
      {"Enter", press(VK_RETURN, L'\r'), A::endWait},
      {"Escape", press(VK_ESCAPE, 0x1B), A::endWait},
      {"Tab", press(VK_TAB, L'\t'), A::endWait},
      {"Backspace", press(VK_BACK, 0x08), A::endWait},
      {"Space", press(VK_SPACE, L' '), A::endWait},
      {"Ctrl+A", press('A', 0x01, LEFT_CTRL_PRESSED), A::endWait},
      {"Alt+X", press('X', L'x', LEFT_ALT_PRESSED), A::endWait},
      {"a character from the input method", press(VK_PROCESSKEY, 0x3042), A::endWait},
      {"a character made with Alt and the number pad", key(false, VK_MENU, L'A'), A::endWait},
      {"Left", press(VK_LEFT), A::endWait},
      {"Up", press(VK_UP), A::endWait},
      {"Right", press(VK_RIGHT), A::endWait},
      {"Down", press(VK_DOWN), A::endWait},
      {"Home", press(VK_HOME), A::endWait},
      {"End", press(VK_END), A::endWait},
      {"Page Up", press(VK_PRIOR), A::endWait},
      {"Page Down", press(VK_NEXT), A::endWait},
      {"Insert", press(VK_INSERT), A::endWait},
      {"Delete", press(VK_DELETE), A::endWait},
      {"Clear (5 on the number pad)", press(VK_CLEAR), A::endWait},
      {"Shift+Home", press(VK_HOME, 0, SHIFT_PRESSED), A::endWait},
      {"a double-click", mouse(FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK), A::endWait},
      {"a resized buffer", event(WINDOW_BUFFER_SIZE_EVENT), A::redraw},
      {"F1", press(VK_F1), A::ignore},
      {"F5", press(VK_F5), A::ignore},
      {"F12", press(VK_F12), A::ignore},
      {"F24", press(VK_F24), A::ignore},
      {"Shift+F10", press(VK_F10, 0, SHIFT_PRESSED), A::ignore},
      {"a function key that claims a character", press(VK_F2, L'q'), A::ignore},
      {"Shift alone", press(VK_SHIFT, 0, SHIFT_PRESSED), A::ignore},
      {"Ctrl alone", press(VK_CONTROL, 0, LEFT_CTRL_PRESSED), A::ignore},
      {"Alt alone", press(VK_MENU, 0, LEFT_ALT_PRESSED), A::ignore},
      {"right Alt alone", press(VK_RMENU), A::ignore},
      {"Caps Lock", press(VK_CAPITAL), A::ignore},
      {"Num Lock", press(VK_NUMLOCK), A::ignore},
      {"Scroll Lock", press(VK_SCROLL), A::ignore},
      {"the left Windows key", press(VK_LWIN), A::ignore},
      {"the right Windows key", press(VK_RWIN), A::ignore},
      {"the menu key", press(VK_APPS), A::ignore},
      {"a key with no code and no character", press(0), A::ignore},
      {"the input method at work", press(VK_PROCESSKEY), A::ignore},
      {"a letter let go", key(false, 'A', L'a'), A::ignore},
      {"Home let go", key(false, VK_HOME), A::ignore},
      {"Alt let go", key(false, VK_MENU), A::ignore},
      {"a click", mouse(FROM_LEFT_1ST_BUTTON_PRESSED, 0), A::ignore},
      {"a double-click of the right button", mouse(RIGHTMOST_BUTTON_PRESSED, DOUBLE_CLICK),
       A::ignore},
      {"the button let go", mouse(0, 0), A::ignore},
      {"a move", mouse(0, MOUSE_MOVED), A::ignore},
      {"a move with the button held", mouse(FROM_LEFT_1ST_BUTTON_PRESSED, MOUSE_MOVED), A::ignore},
      {"the wheel", mouse(0, MOUSE_WHEELED), A::ignore},
      {"focus", event(FOCUS_EVENT), A::ignore},
      {"a menu", event(MENU_EVENT), A::ignore},
  };
  for (const Case& c : cases) {
    // An expectation and not an assertion, so one wrong row does not hide the results of those
    // after it.
    EXPECT_EQ(classifyInput(c.record), c.action) << c.what;
  }
}

}  // namespace
}  // namespace cmdwrap::win32
