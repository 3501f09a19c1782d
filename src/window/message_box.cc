#include "window/message_box.h"

#include <algorithm>
#include <string>

#include "text/cp932.h"

namespace cmdwrap {
namespace {

constexpr unsigned char frameColor = 0x70 | 0;    // black on light grey
constexpr unsigned char markColor = 0x70 | 1;     // blue on light grey
constexpr unsigned char buttonColor = 0x10 | 15;  // bright white on blue
constexpr std::string_view mark = "(i)";
constexpr std::string_view button = "[  OK  ]";

void put(Screen& screen, int column, int row, unsigned char color, std::string_view text) {
  screen.locate(column, row);
  screen.setColor(color);
  screen.write(text);
}

// The longest start of `text` that fits in `width` bytes without splitting a
// double-byte character.
std::string_view fittingPrefix(std::string_view text, std::size_t width) {
  std::size_t fits = 0;
  while (fits < text.size() && fits + cp932::charLength(text, fits) <= width) {
    fits += cp932::charLength(text, fits);
  }
  return text.substr(0, fits);
}

// A row of the frame: `edge`, `inner` times `fill`, `edge`.
std::string frameRow(char edge, char fill, int inner) {
  std::string row(static_cast<std::size_t>(inner) + 2, fill);
  row.front() = edge;
  row.back() = edge;
  return row;
}

}  // namespace

MessageBoxLayout drawMessageBox(const Screen& window, std::string_view caption,
                                std::string_view text) {
  // Width: the frame, the mark, the text and a blank on each side, within
  // 80 columns; a text too long for that is cut between two characters.
  text = fittingPrefix(text, Screen::columns - 8u);
  const int textWidth = static_cast<int>(text.size());
  const int width = textWidth + 8;
  const int height = 7;
  const int left = (Screen::columns - width) / 2;
  const int top = (Screen::rows - height) / 2;
  const int inner = width - 2;

  MessageBoxLayout layout{window, top + 5, 0, static_cast<int>(button.size())};
  Screen& screen = layout.screen;
  std::string title = "+- ";
  title += fittingPrefix(caption, static_cast<std::size_t>(std::max(0, inner - 4)));
  title += ' ';
  const int fill = width - 1 - static_cast<int>(title.size());
  if (fill > 0) title.append(static_cast<std::size_t>(fill), '-');
  title += '+';
  put(screen, left, top, frameColor, title);
  for (int row = top + 1; row < top + height - 1; ++row) {
    put(screen, left, row, frameColor, frameRow('|', ' ', inner));
  }
  put(screen, left, top + height - 1, frameColor, frameRow('+', '-', inner));
  put(screen, left + 2, top + 2, markColor, mark);
  put(screen, left + 6, top + 2, frameColor, text);
  layout.buttonColumn = left + (width - layout.buttonWidth) / 2;
  put(screen, layout.buttonColumn, layout.buttonRow, buttonColor, button);
  return layout;
}

}  // namespace cmdwrap
