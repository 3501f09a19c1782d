/*
 * Models the window as a grid of byte cells with a cursor and a current color. write splits text
 * into code page 932 characters for putChar, which wraps and scrolls through lineFeed; a
 * double-byte character takes two cells, marked lead and trail, that are kept or blanked together.
 */
#include "window/screen.h"

#include <algorithm>

#include "text/cp932.h"

namespace cmdwrap {

void Screen::locate(int column, int row) {
  column_ = std::clamp(column, 0, columns - 1);
  row_ = std::clamp(row, 0, rows - 1);
}

void Screen::write(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\r') {
      column_ = 0;
      ++at;
    } else if (text[at] == '\n') {
      // Keeps the column; only a '\r' returns it to 0.
      lineFeed();
      ++at;
    } else {
      const std::size_t length = cp932::charLength(text, at);
      putChar(text.substr(at, length));
      at += length;
    }
  }
}

void Screen::printItem(std::string_view item) {
  // An item already at column 0 is not moved, since a new row would give it no more room; write
  // then wraps it.
  if (column_ != 0 && column_ + static_cast<int>(item.size()) > columns) newLine();
  write(item);
}

void Screen::putChar(std::string_view bytes) {
  const int width = static_cast<int>(bytes.size());
  // A double-byte character with one column left moves to the next row whole.
  if (column_ + width > columns) {
    column_ = 0;
    lineFeed();
  }
  for (int i = 0; i < width; ++i) clearCell(column_ + i, row_);
  for (int i = 0; i < width; ++i) {
    Cell& cell = cells_[row_][column_ + i];
    cell.byte = static_cast<unsigned char>(bytes[i]);
    cell.color = color_;
    cell.part = width == 1 ? Part::single : (i == 0 ? Part::lead : Part::trail);
  }
  column_ += width;
  // Wrapping at once keeps column_ below columns between calls, so filling the last cell of the
  // bottom row scrolls immediately.
  if (column_ == columns) {
    column_ = 0;
    lineFeed();
  }
}

// Blanks a cell, and the other half of a double-byte character it is part of,
// so that no half character is left behind.
void Screen::clearCell(int column, int row) {
  auto& line = cells_[row];
  Cell& cell = line[column];
  if (cell.part == Part::lead && column + 1 < columns) line[column + 1] = Cell{' ', cell.color};
  if (cell.part == Part::trail && column > 0) line[column - 1] = Cell{' ', cell.color};
  cell = Cell{' ', cell.color};
}

void Screen::lineFeed() {
  if (row_ < rows - 1) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[rows - 1].fill(Cell{' ', color_});
}

std::string Screen::rowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row]) text.push_back(static_cast<char>(cell.byte));
  // In a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace cmdwrap
