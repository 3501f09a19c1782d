/*
 * Draws a message box with a caption, a mark, one line of text and an OK button on a copy of the
 * given screen. The copy goes back to the caller with the button's row, column and width, and the
 * screen passed in stays unchanged.
 */
#include "platform/message_box.h"

#include <algorithm>
#include <string>

namespace cmdwrap {
namespace {

constexpr unsigned char frameColor = 0x70 | 0;  // black on light grey
constexpr unsigned char markColor = 0x70 | 1;   // blue on light grey
constexpr unsigned char buttonColor = 0x10 | 15;  // bright white on blue
constexpr std::string_view mark = "(i)";
constexpr std::string_view button = "[  OK  ]";

void put(Screen& screen, int column, int row, unsigned char color, std::string_view text) {
  screen.locate(column, row);
  screen.setColor(color);
  screen.write(text);
}

}  // namespace

MessageBoxLayout drawMessageBox(const Screen& window, std::string_view caption,
                                std::string_view text) {
  // Width: the text, the mark and a margin on each side, within 80 columns.
  const int textWidth = std::min<int>(static_cast<int>(text.size()), Screen::columns - 10);
  // Border, gap, three-column mark and gap put the text at left + 6; a gap and the border follow
  // it, 8 columns in all.
  const int width = textWidth + 8;
  const int height = 7;
  const int left = (Screen::columns - width) / 2;
  const int top = (Screen::rows - height) / 2;
  const int inner = width - 2;

  MessageBoxLayout layout{window, top + 5, 0, static_cast<int>(button.size())};
  Screen& screen = layout.screen;
  std::string title = "+- ";
  // The text sets the width, so a long caption is cut: with 5 bytes of text, width is 13 and inner
  // 11, which leaves 7 bytes of caption and one dash before the corner.
  title += caption.substr(0, std::max(0, inner - 4));
  title += ' ';
  const int fill = width - 1 - static_cast<int>(title.size());
  if (fill > 0) title.append(static_cast<std::size_t>(fill), '-');
  title += '+';
  put(screen, left, top, frameColor, title);
  for (int row = top + 1; row < top + height - 1; ++row) {
    // The blanks wipe what the screen showed here, so these rows must be drawn before the mark,
    // text and button.
    put(screen, left, row, frameColor, "|" + std::string(inner, ' ') + "|");
  }
  put(screen, left, top + height - 1, frameColor, "+" + std::string(inner, '-') + "+");
  put(screen, left + 2, top + 2, markColor, mark);
  put(screen, left + 6, top + 2, frameColor, text.substr(0, textWidth));
  layout.buttonColumn = left + (width - layout.buttonWidth) / 2;
  put(screen, layout.buttonColumn, layout.buttonRow, buttonColor, button);
  return layout;
}

}  // namespace cmdwrap
