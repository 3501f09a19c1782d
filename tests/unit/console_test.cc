/*
 * Feeds a console with lines, pauses and errors and then reads two records of the same output: the
 * cells of its Screen, and the lines that the fake display collected, paired with their stream.
 * The tests that use a console build a display first and the console over it, so no state passes
 * from one test to another. The display's count of waits shows whether a pause stopped for a key.
 * The message box test instead draws over a bare Screen and reads the copy it gets back.
 */
#include "window/console.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/command_line.h"
#include "support/fakes.h"
#include "support/window_texts.h"
#include "window/message_box.h"

namespace cmdwrap {
namespace {

using testing::FakeDisplay;
using testing::errorWord;
using testing::keyPrompt;
using testing::lineWord;
using testing::pauseNotice;

// The first column belongs to the sign, a blank for zero and above or a minus below it, and one
// blank follows the digits: 45 gives " 45 " and -3 gives "-3 ".
TEST(Console, NumberFormat) {
  EXPECT_EQ(numberItem(45), " 45 ");
  EXPECT_EQ(numberItem(0), " 0 ");
  EXPECT_EQ(numberItem(-3), "-3 ");
  EXPECT_EQ(numberItem(2000), " 2000 ");
  // The smallest long long has no positive counterpart in its type, so formatting it by negating
  // first would overflow.
  EXPECT_EQ(numberItem(std::numeric_limits<long long>::min()), "-9223372036854775808 ");
  EXPECT_EQ(numberItem(std::numeric_limits<long long>::max()), " 9223372036854775807 ");
}

TEST(Console, UsageScreenAndItsPause) {
  FakeDisplay display;
  Console console(display);
  showUsage(console);
  console.pause(125);
  const Screen& s = console.screen();
  EXPECT_EQ(s.rowText(0), "");
  EXPECT_EQ(s.rowText(1), "cmdwrap.exe \x8eg\x97p\x96@    r.xant 2001/05/21  dev 2000/06/01");
  EXPECT_EQ(s.cell(0, 1).color, Screen::yellow);
  EXPECT_EQ(s.rowText(2), "");
  EXPECT_EQ(s.rowText(3).substr(0, 5), "spss ");
  EXPECT_EQ(s.cell(0, 3).color, Screen::white);
  EXPECT_EQ(s.rowText(5).substr(17, 2), "/I");
  EXPECT_EQ(s.rowText(6).substr(17, 2), "/O");
  EXPECT_EQ(s.rowText(8), "");
  EXPECT_EQ(s.rowText(9), "\x97\xe1\x82P: gridpage.exe  /Iinput.dat /Ooutput.dat");
  EXPECT_EQ(s.rowText(13), "\x97\xe1\x82T: gridpage.exe  ?   \x82\xb1\x82\xcc\x8fo\x97\xcd");
  EXPECT_EQ(s.rowText(14), "");
  EXPECT_EQ(s.rowText(15), std::string(pauseNotice) + " cmdwrap[125" + std::string(lineWord) + "]");
  EXPECT_EQ(s.rowText(16), keyPrompt);
  // The key prompt ends its own line: it stands on row 16 and leaves the cursor at the start of
  // row 17.
  EXPECT_EQ(s.row(), 17);
  EXPECT_EQ(s.column(), 0);
  EXPECT_EQ(display.waits, 1);
  EXPECT_EQ(display.beeps, 0);
}

TEST(Console, StatusRowsOfARun) {
  FakeDisplay display;
  Console console(display);
  console.printLine({"I:", "weekly.sps"});
  console.printLine({"O:", "weekly.sbs"});
  // The column comes first, then the row. The number brings its own blank on both sides, so 12
  // shows up on row 10 after 18 blanks.
  console.locate(17, 10);
  console.printLine({numberItem(12), " \x8ds"});
  console.locate(0, 2);
  console.printLine({"\x8fo\x97\xcd\x90\xe6:", "weekly.sbs"});
  const Screen& s = console.screen();
  EXPECT_EQ(s.rowText(0), "I:weekly.sps");
  EXPECT_EQ(s.rowText(1), "O:weekly.sbs");
  EXPECT_EQ(s.rowText(2), "\x8fo\x97\xcd\x90\xe6:weekly.sbs");
  EXPECT_EQ(s.rowText(10), std::string(17, ' ') + " 12  \x8ds");
  // Four printed lines give four display lines, in the order of printing and not of their rows;
  // moving the cursor adds none.
  ASSERT_EQ(display.lines.size(), 4u);
  EXPECT_EQ(display.lines[0].first, "I:weekly.sps");
  EXPECT_EQ(display.lines[0].second, Stream::status);
}

// The label and the 104 bytes of the name do not fit in 80 columns together, so the name starts on
// row 1. There it wraps by itself: 80 bytes on row 1, the other 24 on row 2, and the next line on
// row 3.
TEST(Console, LongNameMovesToTheNextRowAndWraps) {
  FakeDisplay display;
  Console console(display);
  const std::string name = std::string(100, 'd') + ".sps";
  console.printLine({"I:", name});
  console.printLine({"O:", ""});
  const Screen& s = console.screen();
  EXPECT_EQ(s.rowText(0), "I:");
  EXPECT_EQ(s.rowText(1), std::string(80, 'd'));
  EXPECT_EQ(s.rowText(2), std::string(20, 'd') + ".sps");
  EXPECT_EQ(s.rowText(3), "O:");
}

// With the two bytes of "I:", a name of 77 ends in column 79 of 80, one of 78 fills the row, and
// one of 79 would need 81 columns and so moves down whole.
TEST(Console, ANameThatJustFitsStaysOnItsRow) {
  struct Case {
    std::size_t length;  // of the name after "I:"
    int nameRow;         // the row the name starts on
    int outputRow;       // the row of the next line, "O:"
  };
  // 78 bytes fill row 0; the cursor wraps, and the line's CR LF moves on once more.
  for (const Case& c : {Case{77, 0, 1}, Case{78, 0, 2}, Case{79, 1, 2}}) {
    FakeDisplay display;
    Console console(display);
    const std::string name(c.length, 'n');
    console.printLine({"I:", name});
    console.printLine({"O:", "out.sbs"});
    const Screen& s = console.screen();
    EXPECT_EQ(s.rowText(c.nameRow), (c.nameRow == 0 ? "I:" : "") + name) << c.length;
    if (c.nameRow == 1) {
      EXPECT_EQ(s.rowText(0), "I:") << c.length;
    }
    EXPECT_EQ(s.rowText(c.outputRow), "O:out.sbs") << c.length;
    // Only the length 78 enters this loop, for the row 1 that the wrapped cursor skipped.
    for (int row = c.nameRow + 1; row < c.outputRow; ++row)
      EXPECT_EQ(s.rowText(row), "") << c.length;
  }
}

TEST(Console, RunTimeErrorReport) {
  FakeDisplay display;
  Console console(display);
  console.printLine({"I:", "x.sps"});
  console.printLine({"O:", ""});
  console.reportError(RuntimeError(90, 63, "x.sps: No such file or directory"));
  const Screen& s = console.screen();
  EXPECT_EQ(s.rowText(2), "");
  EXPECT_EQ(s.rowText(3),
            "cmdwrap [90" + std::string(lineWord) + "]:" + std::string(errorWord) + "[63]");
  EXPECT_EQ(s.rowText(4), "x.sps: No such file or directory");
  EXPECT_EQ(s.rowText(5), keyPrompt);
  EXPECT_EQ(display.waits, 1);
  // The empty row 2 and the key prompt belong to the window alone: the display gets the two names,
  // the error line and its reason.
  ASSERT_EQ(display.lines.size(), 4u);
  EXPECT_EQ(display.lines[2].second, Stream::error);
  EXPECT_EQ(display.lines[3].first, "x.sps: No such file or directory");
}

TEST(Console, WithoutAKeyboardNothingWaitsAndNoPromptIsShown) {
  FakeDisplay display(false);
  Console console(display);
  console.pause(40);
  console.reportError(RuntimeError(24, 63, "out/x.sbs: No such file or directory"));
  EXPECT_EQ(display.waits, 0);
  for (int row = 0; row < Screen::rows; ++row) {
    EXPECT_EQ(console.screen().rowText(row).find(keyPrompt), std::string::npos);
  }
  // The empty row before the notice is a line of its own, as in the window.
  ASSERT_EQ(display.lines.size(), 4u);
  EXPECT_EQ(display.lines[0].first, "");
  EXPECT_EQ(display.lines[0].second, Stream::status);
  EXPECT_EQ(display.lines[1].first,
            std::string(pauseNotice) + " cmdwrap[40" + std::string(lineWord) + "]");
  EXPECT_EQ(display.lines[2].second, Stream::error);
}

TEST(Console, UsageLinesWithoutAKeyboardAreTheRowsOfTheWindow) {
  FakeDisplay display(false);
  Console console(display);
  showUsage(console);
  console.pause(125);
  // The usage text gives 14 lines, and the pause adds an empty one and its notice. No line wraps
  // and the cursor starts at row 0, so line and row numbers agree.
  ASSERT_EQ(display.lines.size(), 16u);
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(display.lines[row].first, console.screen().rowText(row)) << row;
  }
  EXPECT_EQ(display.lines[14].first, "");
}

}  // namespace
}  // namespace cmdwrap

namespace cmdwrap {
namespace {

TEST(MessageBox, TheWholeTextFitsInTheWindow) {
  const std::string text =  // the text of the no-text box: 71 bytes
      "\x83N\x83\x8a\x83"
      "b\x83v\x83{\x81[\x83h\x82\xc9\x83"
      "e\x83L\x83X\x83g\x82\xaa\x93\xfc\x82\xc1"
      "\x82\xc4\x82\xdc\x82\xb9\x82\xf1\x81"
      "B\x83t\x83@\x83"
      "C\x83\x8b\x96\xbc\x82\xcc\x8ew\x92\xe8"
      "\x82\xcd /I\x83t\x83@\x83"
      "C\x83\x8b\x96\xbc";
  Screen window;
  window.write("I:");
  const MessageBoxLayout box =
      drawMessageBox(window, "scripts\x82\xc9\x91\xd6\x82\xa6\x82\xe9", text);
  // The newline between rows keeps a search from matching across two of them, so a hit proves that
  // the text stands uncut on one row.
  std::string all;
  for (int row = 0; row < Screen::rows; ++row) all += box.screen.rowText(row) + "\n";
  EXPECT_NE(all.find("(i) " + text + " |"), std::string::npos) << all;
  EXPECT_NE(all.find("+- scripts\x82\xc9\x91\xd6\x82\xa6\x82\xe9 -"), std::string::npos);
  EXPECT_EQ(box.screen.rowText(box.buttonRow).substr(box.buttonColumn, box.buttonWidth),
            "[  OK  ]");
  EXPECT_EQ(box.screen.rowText(0), "I:");  // the window stays around it
  // A longer text is cut between characters, never inside one.
  const MessageBoxLayout cut = drawMessageBox(window, "c", std::string(40, 'x') + text);
  for (int row = 0; row < Screen::rows; ++row) {
    for (int column = 0; column < Screen::columns; ++column) {
      // The text is now 111 bytes, more than a row holds. A cut through a character would leave a
      // lead cell without its trail cell.
      if (cut.screen.cell(column, row).part == Screen::Part::lead) {
        EXPECT_EQ(cut.screen.cell(column + 1, row).part, Screen::Part::trail);
      }
    }
  }
}

}  // namespace
}  // namespace cmdwrap
