#include "window/keys.h"

#include <gtest/gtest.h>

namespace cmdwrap {
namespace {

using Kind = KeyEvent::Kind;

TEST(Keys, WhatEndsTheWait) {
  struct Case {
    std::string_view bytes;
    Kind kind;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", Kind::endsWait, 1},
      {"\r", Kind::endsWait, 1},
      {" ", Kind::endsWait, 1},
      {"\xe3\x81\x82", Kind::endsWait, 3},  // あ typed in UTF-8
      {"\xe3\x81", Kind::needMore, 0},
      {"\x1b", Kind::needMore, 0},    // Esc alone, or the start of a key
      {"\x1b[A", Kind::endsWait, 3},  // arrows
      {"\x1bOB", Kind::endsWait, 3},
      {"\x1b[1;5C", Kind::endsWait, 6},  // Ctrl+Right
      {"\x1b[H", Kind::endsWait, 3},     // Home
      {"\x1b[1~", Kind::endsWait, 4},
      {"\x1b[F", Kind::endsWait, 3},  // End
      {"\x1b[4~", Kind::endsWait, 4},
      {"\x1b[5~", Kind::endsWait, 4},  // Page Up
      {"\x1b[6~", Kind::endsWait, 4},  // Page Down
      {"\x1b[2~", Kind::endsWait, 4},  // Insert
      {"\x1b[3~", Kind::endsWait, 4},  // Delete
      {"\x1b[E", Kind::endsWait, 3},   // Clear (keypad 5)
      {"\x1bOE", Kind::endsWait, 3},
      {"\x1bOP", Kind::ignored, 3},     // F1
      {"\x1bOQ", Kind::ignored, 3},     // F2
      {"\x1bOR", Kind::ignored, 3},     // F3
      {"\x1bOS", Kind::ignored, 3},     // F4
      {"\x1b[1;2Q", Kind::ignored, 6},  // Shift+F2
      {"\x1b[1;5S", Kind::ignored, 6},  // Ctrl+F4
      {"\x1b[Z", Kind::endsWait, 3},    // Shift+Tab
      {"\t", Kind::endsWait, 1},        // Tab
      {"\x1b[11~", Kind::ignored, 5},
      {"\x1b[15~", Kind::ignored, 5},   // F5
      {"\x1b[24~", Kind::ignored, 5},   // F12
      {"\x1b[1;2P", Kind::ignored, 6},  // Shift+F1
      {"\x1b[[A", Kind::ignored, 4},    // F1 on the Linux console
      {"\x1b[I", Kind::ignored, 3},     // focus in
      {"\x1b[O", Kind::ignored, 3},     // focus out
      {"\x1b[200~", Kind::ignored, 6},
      {"\x1b[", Kind::needMore, 0},
      {"\x1b[1;5", Kind::needMore, 0},
      {"\x1bx", Kind::endsWait, 2},  // Alt+x
  };
  for (const Case& c : cases) {
    const KeyEvent key = decodeKey(c.bytes);
    EXPECT_EQ(key.kind, c.kind) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(key.length, c.length) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Keys, MouseReports) {
  const KeyEvent press = decodeKey("\x1b[<0;12;5M");
  EXPECT_EQ(press.kind, Kind::mousePress);
  EXPECT_EQ(press.column, 11);
  EXPECT_EQ(press.row, 4);
  EXPECT_EQ(press.length, 10u);
  EXPECT_EQ(decodeKey("\x1b[<0;12;5m").kind, Kind::ignored);   // release
  EXPECT_EQ(decodeKey("\x1b[<2;12;5M").kind, Kind::ignored);   // right button
  EXPECT_EQ(decodeKey("\x1b[<64;12;5M").kind, Kind::ignored);  // wheel
  const KeyEvent classic = decodeKey("\x1b[M !!");
  EXPECT_EQ(classic.kind, Kind::mousePress);
  EXPECT_EQ(classic.column, 0);
  EXPECT_EQ(decodeKey("\x1b[M ").kind, Kind::needMore);
  // Coordinates too long for any number stay far outside the window.
  const KeyEvent far = decodeKey("\x1b[<0;99999999999999999999;3M");
  EXPECT_EQ(far.kind, Kind::mousePress);
  EXPECT_EQ(far.length, 28u);
  EXPECT_GT(far.column, 80);
  EXPECT_EQ(far.row, 2);
  EXPECT_EQ(decodeKey("\x1b[<88999999999999999998?8[[").kind, Kind::ignored);
}

}  // namespace
}  // namespace cmdwrap
