// The console window's pieces that need no console: the cells of a row, the
// title and the input mode of a key wait; and, on a console of the test's
// own, the redraw of a damaged window.
#include "system/win32/console_display.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "system/win32/console_cells.h"
#include "win32/support.h"
#include "window/screen.h"

namespace cmdwrap::win32 {
namespace {

constexpr WORD halves = COMMON_LVB_LEADING_BYTE | COMMON_LVB_TRAILING_BYTE;

TEST(ConsoleCells, ARowOfSingleBytesInTheirColours) {
  Screen screen;
  screen.locate(0, 3);
  screen.setColor(Screen::yellow);
  screen.write("I:");
  screen.setColor(0x1F);     // bright white on blue
  screen.write("\xb6\xc5");  // half-width katakana, one byte and one cell each
  screen.setColor(Screen::white);
  screen.write("\x01~");
  const ConsoleRow cells = consoleRow(screen, 3);
  const struct {
    wchar_t character;
    WORD attributes;
  } expected[] = {{L'I', 6}, {L':', 6}, {0xFF76, 0x1F}, {0xFF85, 0x1F},
                  {L'?', 7}, {L'~', 7}, {L' ', 7}};
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(cells[column].Char.UnicodeChar, expected[column].character) << column;
    EXPECT_EQ(cells[column].Attributes, expected[column].attributes) << column;
  }
  for (int column = 7; column < Screen::columns; ++column) {
    EXPECT_EQ(cells[column].Char.UnicodeChar, L' ') << column;
    EXPECT_EQ(cells[column].Attributes & halves, 0) << column;
  }
}

TEST(ConsoleCells, AFullWidthCharacterTakesTwoCells) {
  Screen screen;
  screen.write("a\x93\xfa\x96{b");  // a日本b
  const ConsoleRow cells = consoleRow(screen, 0);
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'a');
  EXPECT_EQ(cells[1].Char.UnicodeChar, 0x65E5);
  EXPECT_EQ(cells[1].Attributes, 7 | COMMON_LVB_LEADING_BYTE);
  EXPECT_EQ(cells[2].Char.UnicodeChar, 0x65E5);
  EXPECT_EQ(cells[2].Attributes, 7 | COMMON_LVB_TRAILING_BYTE);
  EXPECT_EQ(cells[3].Char.UnicodeChar, 0x672C);
  EXPECT_EQ(cells[3].Attributes, 7 | COMMON_LVB_LEADING_BYTE);
  EXPECT_EQ(cells[4].Attributes, 7 | COMMON_LVB_TRAILING_BYTE);
  EXPECT_EQ(cells[5].Char.UnicodeChar, L'b');  // the column the Linux window has it in
  EXPECT_EQ(cells[5].Attributes, 7);
}

TEST(ConsoleCells, APairThatIsNoCharacterShowsAsTwoMarks) {
  Screen screen;
  screen.write("\x81\x7f");  // a lead byte with a second byte code page 932 does not take
  const ConsoleRow cells = consoleRow(screen, 0);
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'?');
  EXPECT_EQ(cells[1].Char.UnicodeChar, L'?');
  EXPECT_EQ(cells[0].Attributes & halves, 0);
  EXPECT_EQ(cells[1].Attributes & halves, 0);
}

TEST(ConsoleCells, TheLastRowAfterScrolling) {
  Screen screen;
  for (int row = 0; row < Screen::rows; ++row) screen.write("x\r\n");
  screen.write("\x82\xa0z");  // あz on the new last row
  const ConsoleRow cells = consoleRow(screen, Screen::rows - 1);
  EXPECT_EQ(cells[0].Char.UnicodeChar, 0x3042);
  EXPECT_EQ(cells[1].Char.UnicodeChar, 0x3042);
  EXPECT_EQ(cells[2].Char.UnicodeChar, L'z');
}

TEST(ConsoleWindow, TheTitleIsTheProgramsNameAlone) {
  EXPECT_EQ(windowTitle(L"C:\\Tools\\cmdwrap.exe"), L"cmdwrap");
  EXPECT_EQ(windowTitle(L"Z:\\work\\build-win\\cmdwrap.exe"), L"cmdwrap");
  EXPECT_EQ(windowTitle(L"\\\\server\\share\\sub.dir\\convert.v2.exe"), L"convert.v2");
  EXPECT_EQ(windowTitle(L"C:/Tools/CMDWRAP.EXE"), L"CMDWRAP");
  EXPECT_EQ(windowTitle(L"cmdwrap"), L"cmdwrap");
  EXPECT_EQ(windowTitle(L"C:\\Tools\\\u5909\u63db.exe"), L"\u5909\u63db");
}

TEST(ConsoleWindow, TheInputModeOfAKeyWait) {
  const DWORD shell = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                      ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
  const DWORD waiting = waitingInputMode(shell);
  EXPECT_TRUE(waiting & ENABLE_MOUSE_INPUT);
  EXPECT_TRUE(waiting & ENABLE_WINDOW_INPUT);
  EXPECT_TRUE(waiting & ENABLE_EXTENDED_FLAGS);   // without it Quick Edit stays as it is
  EXPECT_TRUE(waiting & ENABLE_PROCESSED_INPUT);  // Ctrl+C still reaches the handler
  EXPECT_TRUE(waiting & ENABLE_INSERT_MODE);      // the console's own setting is kept
  EXPECT_FALSE(waiting & ENABLE_QUICK_EDIT_MODE);
  const DWORD terminal = ENABLE_VIRTUAL_TERMINAL_INPUT;
  EXPECT_FALSE(waitingInputMode(terminal) & ENABLE_VIRTUAL_TERMINAL_INPUT);
  EXPECT_TRUE(waitingInputMode(0) & ENABLE_PROCESSED_INPUT);
}

HANDLE openConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A row of the active screen buffer, its trailing blanks removed.
std::wstring shownRow(HANDLE output, int row) {
  std::wstring text(Screen::columns, L' ');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(output, text.data(), Screen::columns,
                                COORD{0, static_cast<SHORT>(row)}, &read);
  text.resize(read);
  text.erase(text.find_last_not_of(L' ') + 1);
  return text;
}

// A resize while a key is waited for draws every row again: another program
// (or the resize itself) may have changed cells that the window still takes
// for drawn. Here the rows are written over once the wait has begun, then a
// size event and a key arrive.
TEST(ConsoleWindowOnAConsole, AResizeDuringAWaitDrawsEveryRowAgain) {
  const testing::OwnConsole console;
  if (!console.made()) GTEST_SKIP() << console.problem();
  const auto display = ConsoleDisplay::open();
  ASSERT_NE(display, nullptr);
  Screen screen;
  screen.write("I:weekly.sps\r\nO:weekly.sbs\r\n\r\n   \x93\xfa\x96{");  // 日本
  display->present(screen);
  const HANDLE output = openConsole(L"CONOUT$");  // the window's buffer, the active one
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  ASSERT_EQ(shownRow(output, 0), L"I:weekly.sps");

  bool damaged = false;
  std::thread other([&] {
    const HANDLE input = openConsole(L"CONIN$");
    // The wait has begun once the console reports size events.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    DWORD mode = 0;
    while (::GetConsoleMode(input, &mode) && !(mode & ENABLE_WINDOW_INPUT) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (mode & ENABLE_WINDOW_INPUT) {
      DWORD wrote = 0;
      for (SHORT row = 0; row < 4; ++row) {
        damaged =
            ::FillConsoleOutputCharacterW(output, L'#', 40, COORD{0, row}, &wrote) && wrote == 40;
      }
    }
    INPUT_RECORD records[2] = {};
    records[0].EventType = WINDOW_BUFFER_SIZE_EVENT;
    records[0].Event.WindowBufferSizeEvent.dwSize = COORD{Screen::columns, Screen::rows};
    records[1].EventType = KEY_EVENT;
    records[1].Event.KeyEvent.bKeyDown = TRUE;
    records[1].Event.KeyEvent.wRepeatCount = 1;
    records[1].Event.KeyEvent.wVirtualKeyCode = 'A';
    records[1].Event.KeyEvent.uChar.UnicodeChar = L'a';
    DWORD written = 0;
    ::WriteConsoleInputW(input, records, 2, &written);
    ::CloseHandle(input);
  });
  display->waitForKey();
  other.join();
  ASSERT_TRUE(damaged) << "the rows could not be written over";
  EXPECT_EQ(shownRow(output, 0), L"I:weekly.sps");
  EXPECT_EQ(shownRow(output, 1), L"O:weekly.sbs");
  EXPECT_EQ(shownRow(output, 2), L"");
  EXPECT_EQ(shownRow(output, 3).substr(0, 4), L"   \u65e5");
  ::CloseHandle(output);
}

}  // namespace
}  // namespace cmdwrap::win32
