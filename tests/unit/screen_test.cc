/*
 * Checks the grid of cells behind the window: where text lands, when it wraps or scrolls, and
 * which colour and character half a cell keeps. Each test starts from a fresh Screen, writes
 * through printItem() or write(), and reads back whole rows or single cells. Widths count in bytes
 * of code page 932, so a double-byte character takes two cells.
 */
#include "window/screen.h"

#include <gtest/gtest.h>

namespace cmdwrap {
namespace {

TEST(Screen, StartsEmptyWhiteAtTheTopLeft) {
  Screen screen;
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 0);
  for (int row = 0; row < Screen::rows; ++row) EXPECT_EQ(screen.rowText(row), "");
  EXPECT_EQ(screen.cell(0, 0).color, Screen::white);
}

TEST(Screen, ItemThatWouldRunPastTheEdgeStartsOnTheNextRow) {
  Screen screen;
  screen.printItem("I:");
  // 2 + 79 is 81 columns, one more than the row holds, so the item moves down whole; with 78 below
  // it fills the row exactly.
  screen.printItem(std::string(79, 'n'));
  EXPECT_EQ(screen.rowText(0), "I:");
  EXPECT_EQ(screen.rowText(1), std::string(79, 'n'));
  // An item that just fits stays on the row and fills it.
  Screen exact;
  exact.printItem("I:");
  exact.printItem(std::string(78, 'e'));
  EXPECT_EQ(exact.rowText(0), "I:" + std::string(78, 'e'));
  EXPECT_EQ(exact.rowText(1), "");
  // At column 0 an item longer than the row wraps instead.
  Screen wide;
  wide.printItem(std::string(85, 'w'));
  EXPECT_EQ(wide.rowText(0), std::string(80, 'w'));
  EXPECT_EQ(wide.rowText(1), std::string(5, 'w'));
  EXPECT_EQ(wide.column(), 5);
}

TEST(Screen, WrappingNeverSplitsADoubleByteCharacter) {
  Screen screen;
  screen.write(std::string(79, 'a'));
  screen.write("\x93\xfa");  // 日 does not fit in the last column
  EXPECT_EQ(screen.rowText(0), std::string(79, 'a'));
  EXPECT_EQ(screen.rowText(1), "\x93\xfa");
  // cell() takes the column first, then the row.
  EXPECT_EQ(screen.cell(0, 1).part, Screen::Part::lead);
  EXPECT_EQ(screen.cell(1, 1).part, Screen::Part::trail);
}

TEST(Screen, AFullRowMovesTheCursorOn) {
  Screen screen;
  screen.write(std::string(80, 'f'));
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 1);
}

TEST(Screen, WritingPastTheLastRowScrolls) {
  Screen screen;
  for (int i = 0; i < 26; ++i) {
    screen.write("line " + std::to_string(i));
    screen.newLine();
  }
  EXPECT_EQ(screen.rowText(0), "line 3");
  EXPECT_EQ(screen.rowText(22), "line 25");
  EXPECT_EQ(screen.rowText(23), "");
  EXPECT_EQ(screen.row(), 23);
}

TEST(Screen, CellsKeepTheColourTheyWereWrittenIn) {
  Screen screen;
  screen.setColor(Screen::yellow);
  screen.write("y");
  screen.setColor(Screen::white);
  screen.write("w");
  EXPECT_EQ(screen.cell(0, 0).color, Screen::yellow);
  EXPECT_EQ(screen.cell(1, 0).color, Screen::white);
}

TEST(Screen, OverwritingHalfACharacterBlanksTheOtherHalf) {
  Screen screen;
  screen.write("\x93\xfa");
  // Column 1 holds the trail byte, so the lead byte in column 0 loses its partner and must become
  // a blank.
  screen.locate(1, 0);
  screen.write("x");
  EXPECT_EQ(screen.rowText(0), " x");
  EXPECT_EQ(screen.cell(0, 0).part, Screen::Part::single);
}

}  // namespace
}  // namespace cmdwrap
