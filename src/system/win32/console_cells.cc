/*
 * Walks a row of the model from left to right, joining a lead cell with the trail cell right after
 * it and converting every other cell alone. Each pass fills the one or two cells it steps over, so
 * no element of the uninitialised array is left unset. Nothing is kept between calls.
 */
#include "system/win32/console_cells.h"

#include <string>

#include "system/win32/text.h"

namespace cmdwrap::win32 {
namespace {

constexpr wchar_t unknown = L'?';

// The character of one or two code-page-932 bytes, or "?" when they are not
// one character that can be shown.
wchar_t characterOf(std::string_view bytes) {
  // Unsigned, or bytes from 0x80 up could be negative and pass for control codes; `bytes` must not
  // be empty.
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first < 0x20 || first == 0x7F) return unknown;
  const auto wide = cp932ToWide(bytes);
  // A cell holds a single UTF-16 unit, so a longer result cannot be shown.
  return wide && wide->size() == 1 ? (*wide)[0] : unknown;
}

CHAR_INFO cell(wchar_t character, WORD attributes) {
  CHAR_INFO info;
  info.Char.UnicodeChar = character;
  info.Attributes = attributes;
  return info;
}

}  // namespace

ConsoleRow consoleRow(const Screen& screen, int row) {
  ConsoleRow cells;
  for (int column = 0; column < Screen::columns;) {
    const Screen::Cell& here = screen.cell(column, row);
    const WORD color = here.color;
    // The bound is tested before the next cell is read: a lead in the last column is never a pair.
    const bool pair = here.part == Screen::Part::lead && column + 1 < Screen::columns &&
                      screen.cell(column + 1, row).part == Screen::Part::trail;
    if (pair) {
      const Screen::Cell& next = screen.cell(column + 1, row);
      const char bytes[2] = {static_cast<char>(here.byte), static_cast<char>(next.byte)};
      const wchar_t character = characterOf(std::string_view(bytes, 2));
      // Two plain marks without the leading and trailing flags, since "?" is one cell wide; each
      // half keeps its own colour.
      if (character == unknown) {
        cells[column] = cell(unknown, color);
        cells[column + 1] = cell(unknown, next.color);
      } else {
        cells[column] = cell(character, static_cast<WORD>(color | COMMON_LVB_LEADING_BYTE));
        cells[column + 1] =
            cell(character, static_cast<WORD>(next.color | COMMON_LVB_TRAILING_BYTE));
      }
      column += 2;
      continue;
    }
    // Pairs skip their trail above, so a trail seen here has no lead before it.
    if (here.part == Screen::Part::trail) {
      cells[column] = cell(L' ', color);  // its first half was overwritten
    } else if (here.part == Screen::Part::lead) {
      cells[column] = cell(unknown, color);  // its second half is missing
    } else {
      const char byte = static_cast<char>(here.byte);
      cells[column] = cell(characterOf(std::string_view(&byte, 1)), color);
    }
    ++column;
  }
  return cells;
}

}  // namespace cmdwrap::win32
