#include "system/win32/console_input.h"

namespace cmdwrap::win32 {
namespace {

bool isFunctionKey(WORD key) { return key >= VK_F1 && key <= VK_F24; }

// Keys that only change what other keys mean, or that only switch a state.
bool isModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool isCursorOrEditingKey(WORD key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_CLEAR:
      return true;
    default:
      return false;
  }
}

InputAction classifyKey(const KEY_EVENT_RECORD& key) {
  const WORD code = key.wVirtualKeyCode;
  const wchar_t character = key.uChar.UnicodeChar;
  if (!key.bKeyDown) {
    // Alt held while digits are typed on the number pad makes a character,
    // which the console reports with the release of Alt.
    return code == VK_MENU && character != 0 ? InputAction::endWait : InputAction::ignore;
  }
  if (isFunctionKey(code) || isModifier(code)) return InputAction::ignore;
  if (character != 0 || isCursorOrEditingKey(code)) return InputAction::endWait;
  return InputAction::ignore;
}

InputAction classifyMouse(const MOUSE_EVENT_RECORD& mouse) {
  const bool left = (mouse.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0;
  return left && (mouse.dwEventFlags & DOUBLE_CLICK) ? InputAction::endWait : InputAction::ignore;
}

}  // namespace

InputAction classifyInput(const INPUT_RECORD& record) {
  switch (record.EventType) {
    case KEY_EVENT:
      return classifyKey(record.Event.KeyEvent);
    case MOUSE_EVENT:
      return classifyMouse(record.Event.MouseEvent);
    case WINDOW_BUFFER_SIZE_EVENT:
      return InputAction::redraw;
    default:
      return InputAction::ignore;  // focus and menu events
  }
}

}  // namespace cmdwrap::win32
