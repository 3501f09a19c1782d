// The text window as a model: 80 columns by 24 rows of cells, each holding
// one byte and the colour it was written in, and a cursor. Printing, wrapping
// and scrolling happen here; a Display only draws the result.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cmdwrap {

// Colours are console attributes, as a PC text screen and the Windows
// console have them: bits 0-3 the text, bits 4-7 the background; within
// each, bit 0 blue, bit 1 green, bit 2 red and bit 3 bright. So 7 is white
// on black and 6 yellow (brown) on black. Every platform shows them so.
class Screen {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 24;
  static constexpr unsigned char white = 7;
  static constexpr unsigned char yellow = 6;

  enum class Part : unsigned char { single, lead, trail };
  struct Cell {
    unsigned char byte = ' ';
    unsigned char color = white;
    Part part = Part::single;
  };

  void locate(int column, int row);
  void setColor(int code) { color_ = static_cast<unsigned char>(code); }

  // Writes text at the cursor. CR returns to column 0, LF moves down a row
  // (scrolling past the last row); every other byte is a character. Text
  // wraps at column 80 and never splits a double-byte character.
  void write(std::string_view text);

  // One item of a printed line: an item that would run past column 80 while
  // the cursor is not at column 0 starts on the next row first.
  void printItem(std::string_view item);

  // CR LF.
  void newLine() { write("\r\n"); }

  int column() const { return column_; }
  int row() const { return row_; }
  unsigned char color() const { return color_; }
  const Cell& cell(int column, int row) const { return cells_[row][column]; }

  // The bytes of a row with its trailing blanks removed.
  std::string rowText(int row) const;

 private:
  void putChar(std::string_view bytes);
  void lineFeed();
  void clearCell(int column, int row);

  std::array<std::array<Cell, columns>, rows> cells_{};
  int column_ = 0;
  int row_ = 0;
  unsigned char color_ = white;
};

}  // namespace cmdwrap
