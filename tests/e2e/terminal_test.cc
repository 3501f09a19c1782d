// The built program in a real 80x24 pseudo-terminal, read through libvterm:
// what the window shows, its colours, the key wait and every way it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "harness.h"
#include "support/script_text.h"
#include "terminal_checks.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int yellow = 3;  // the terminal's palette
constexpr int white = 7;

// Keys typed before the wait starts are discarded: the wait has started
// once mouse reporting is on.
bool waitForKeyWait(Terminal& terminal) {
  return terminal.waitUntil([&] { return terminal.mouseMode() != 0; });
}

// The program is still waiting after a while.
bool stillWaiting(Terminal& terminal) {
  terminal.waitUntil([] { return false; }, 300ms);
  return terminal.wait(1ms) == -1;
}

TEST(Terminal, TheTypicalRunShowsItsStatusRowsAndBeeps) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  Terminal terminal(inFolder(folder, {"/Iweekly.sps", "/Oweekly.sbs"}));
  EXPECT_EQ(terminal.wait(), 0);
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
  EXPECT_TRUE(terminal.enteredAltScreen());
  EXPECT_EQ(terminal.title(), "cmdwrap");
  ASSERT_EQ(terminal.bells(), 1);
  const std::vector<std::string>& rows = terminal.rowsAtBell();
  EXPECT_EQ(rows[0], "I:weekly.sps");
  EXPECT_EQ(rows[1], "O:weekly.sbs");
  EXPECT_EQ(rows[2], utf8("\x8fo\x97\xcd\x90\xe6:") + "weekly.sbs");
  EXPECT_EQ(rows[10],
            std::string(17, ' ') + " 12  " +
                utf8("\x8ds\x82\xf0scripts "
                     "\x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81I"));
  for (int row : {3, 4, 5, 9, 11, 23}) EXPECT_EQ(rows[row], "") << row;
  // The window closed at once: every mode the program set is undone.
  EXPECT_FALSE(terminal.altScreen());
  const std::string& raw = terminal.raw();
  EXPECT_NE(raw.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[?7h"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[23;0t"), std::string::npos);  // the old title back
}

TEST(Terminal, AnErrorKeepsTheWindowUntilAKey) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  Terminal terminal(inFolder(folder, {"/Iweekly.sps", "/Oweekly.sps"}));
  ASSERT_TRUE(waitForKeyWait(terminal));
  EXPECT_EQ(terminal.rowText(0), "I:weekly.sps");
  EXPECT_EQ(terminal.rowText(1), "O:weekly.sps");
  EXPECT_EQ(terminal.rowText(2), utf8("\x8fo\x97\xcd\x90\xe6:") + "weekly.sps");
  EXPECT_EQ(terminal.rowText(3), "");  // the report starts with CR LF
  EXPECT_EQ(terminal.rowText(4), reportLine(21, 52));
  EXPECT_EQ(terminal.rowText(5), "weekly.sps: is the input file, which is open");
  EXPECT_EQ(terminal.rowText(6), prompt);
  EXPECT_EQ(terminal.rowText(10).substr(0, 21), std::string(17, ' ') + " 12 ");
  EXPECT_TRUE(stillWaiting(terminal));
  terminal.send("q");
  EXPECT_EQ(terminal.wait(), 1);
  EXPECT_FALSE(terminal.altScreen());
  // Back in the shell, the report stays readable.
  bool shown = false;
  for (int row = 0; row < 24; ++row)
    shown = shown || terminal.rowText(row).find("[52]") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(folder.read("weekly.sps"), fixture("weekly.sps"));
}

TEST(Terminal, UsageScreenAndItsPause) {
  TempFolder folder;
  Terminal terminal(inFolder(folder, {"?"}));
  ASSERT_TRUE(terminal.waitForText(16, prompt));
  ASSERT_TRUE(waitForKeyWait(terminal));
  EXPECT_EQ(terminal.rowText(0), "");
  EXPECT_EQ(
      terminal.rowText(1),
      "cmdwrap.exe \xe4\xbd\xbf\xe7\x94\xa8\xe6\xb3\x95    r.xant 2001/05/21  dev 2000/06/01");
  EXPECT_EQ(terminal.foreground(1, 0), yellow);
  EXPECT_EQ(terminal.foreground(3, 0), white);
  EXPECT_EQ(terminal.rowText(9),
            "\xe4\xbe\x8b\xef\xbc\x91: gridpage.exe  /Iinput.dat /Ooutput.dat");
  EXPECT_EQ(terminal.rowText(10), utf8("\x97\xe1\x82Q: gridpage.exe  /Iinput.dat     "
                                       "input.dat\x82\xa9\x82\xe7\x93\xfc\x97\xcd\x81"
                                       "C\x83N\x83\x8a\x83"
                                       "b\x83v\x83{\x81[\x83h\x82\xc9\x8fo\x97\xcd"));
  EXPECT_EQ(terminal.rowText(14), "");
  EXPECT_EQ(terminal.rowText(15), notice + " cmdwrap[125" + lineWord + "]");
  EXPECT_EQ(terminal.rowText(16), prompt);
  EXPECT_NE(terminal.mouseMode(), 0);  // a double-click may end the wait
  // Function keys do not end the wait.
  for (const char* key : {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~"}) terminal.send(key);
  EXPECT_TRUE(stillWaiting(terminal));
  terminal.send("\x1b[H");  // Home
  EXPECT_EQ(terminal.wait(), 0);
  EXPECT_EQ(terminal.bells(), 0);
  EXPECT_EQ(terminal.mouseMode(), 0);
  EXPECT_FALSE(terminal.altScreen());
}

TEST(Terminal, KeysThatEndThePause) {
  for (const std::string key : {"a", "\r", "\x1b[A", "\x1b[6~", "\x1b[2~", "\x1b[3~", "\x1b[E",
                                "\x1b[Z", "\x1b", "\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<0;5;5M"}) {
    TempFolder folder;
    Terminal terminal(inFolder(folder, {"?"}));
    ASSERT_TRUE(terminal.waitForText(16, prompt));
    ASSERT_TRUE(waitForKeyWait(terminal));
    terminal.send(key);
    EXPECT_EQ(terminal.wait(3s), 0) << ::testing::PrintToString(key);
  }
}

TEST(Terminal, KeysTypedBeforeThePauseDoNotCount) {
  TempFolder folder;
  RunOptions options = inFolder(folder, {"?"});
  options.input = "zz";  // typed before the program starts
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(16, prompt));
  ASSERT_TRUE(waitForKeyWait(terminal));
  EXPECT_TRUE(stillWaiting(terminal));
  for (int row = 0; row < 24; ++row) EXPECT_EQ(terminal.rowText(row).find("zz"), std::string::npos);
  terminal.send(" ");
  EXPECT_EQ(terminal.wait(), 0);
}

TEST(Terminal, SignalsEndTheWaitAndRestoreTheTerminal) {
  {
    TempFolder folder;
    Terminal terminal(inFolder(folder, {"?"}));
    ASSERT_TRUE(terminal.waitForText(16, prompt));
    ASSERT_TRUE(waitForKeyWait(terminal));
    terminal.signal(SIGTERM);
    EXPECT_EQ(terminal.wait(), 128 + SIGTERM);
    EXPECT_FALSE(terminal.altScreen());
    EXPECT_EQ(terminal.mouseMode(), 0);
  }
  {
    TempFolder folder;
    Terminal terminal(inFolder(folder, {"?"}));
    ASSERT_TRUE(terminal.waitForText(16, prompt));
    ASSERT_TRUE(waitForKeyWait(terminal));
    terminal.hangUp();
    EXPECT_EQ(terminal.wait(), 128 + SIGHUP);
  }
}

const std::string usageTitle =
    "cmdwrap.exe \xe4\xbd\xbf\xe7\x94\xa8\xe6\xb3\x95    r.xant 2001/05/21  dev 2000/06/01";
const std::string usageInputRow = utf8(  // row 5: 入力ファイル指定 /I入力ファイル名
    "\x93\xfc\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x8ew\x92\xe8 /I\x93\xfc\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc");

// With fewer than 24 rows the terminal shows the rows of the window around
// the cursor, as a console window smaller than its buffer does; fewer than
// 80 columns cut the rows off at the right.
TEST(Terminal, ASmallTerminalShowsTheRowsAroundTheCursor) {
  TempFolder folder;
  Terminal terminal(inFolder(folder, {"?"}), 12, 80);
  ASSERT_TRUE(waitForKeyWait(terminal));
  // The cursor is on row 16, after the prompt: rows 5 to 16 are shown.
  EXPECT_TRUE(terminal.waitForText(11, prompt));
  EXPECT_EQ(terminal.rowText(0), usageInputRow);
  EXPECT_EQ(terminal.rowText(9), "");
  EXPECT_EQ(terminal.rowText(10), notice + " cmdwrap[125" + lineWord + "]");
  EXPECT_EQ(terminal.rowText(11), prompt);
  // The whole window, and the same cut to 40 columns.
  terminal.resize(24, 80);
  ASSERT_TRUE(terminal.waitForText(16, prompt));
  ASSERT_TRUE(terminal.waitForText(1, usageTitle));
  std::vector<std::string> window;
  for (int row = 0; row < 24; ++row) window.push_back(terminal.rowText(row));
  terminal.resize(24, 40);
  EXPECT_TRUE(terminal.waitUntil([&] {
    return terminal.rowText(1) ==
           "cmdwrap.exe \xe4\xbd\xbf\xe7\x94\xa8\xe6\xb3\x95    r.xant 2001/05/21";
  }));
  EXPECT_TRUE(terminal.waitForText(16, prompt));
  // Each new size shows the rows from `top` on; the window moves only as far
  // as it must to keep the cursor row in sight and to stay within 24 rows.
  struct Size {
    int rows;
    int columns;
    int top;
  };
  for (const Size size : {Size{6, 80, 11}, Size{30, 100, 0}, Size{3, 80, 14}, Size{17, 80, 7},
                          Size{16, 80, 7}, Size{12, 80, 7}, Size{24, 80, 0}}) {
    terminal.resize(size.rows, size.columns);
    const auto shown = [&] {
      for (int row = 0; row < size.rows; ++row) {
        const int of = size.top + row;
        if (terminal.rowText(row) != (of < 24 ? window[of] : "")) return false;
      }
      return true;
    };
    EXPECT_TRUE(terminal.waitUntil(shown, 3s)) << size.rows << "x" << size.columns;
  }
  terminal.send("x");
  EXPECT_EQ(terminal.wait(), 0);
}

TEST(Terminal, ASmallTerminalStillRunsAndTheCursorRowsFollow) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  Terminal run(inFolder(folder, {"/Iweekly.sps", "/Oweekly.sbs"}), 10, 40);
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
  // The report of an error in a window of 5 rows. The count line on row 10
  // moved the rows shown down, the output line on row 2 back up to row 3;
  // the report and its prompt (rows 4 to 6) are then in sight.
  Terminal error(inFolder(folder, {"/Iweekly.sps", "/Oweekly.sps"}), 5, 80);
  ASSERT_TRUE(waitForKeyWait(error));
  EXPECT_TRUE(error.waitForText(3, prompt));
  EXPECT_EQ(error.rowText(0), "");
  EXPECT_EQ(error.rowText(1), reportLine(21, 52));
  EXPECT_EQ(error.rowText(2), "weekly.sps: is the input file, which is open");
  EXPECT_EQ(error.rowText(4), "");
  error.send("x");
  EXPECT_EQ(error.wait(), 1);
}

// The message box of an empty clipboard in a small terminal: its button is
// shown, and a click on it closes the box.
TEST(Terminal, TheMessageBoxInASmallTerminal) {
  TempFolder folder;
  TempFolder bin;
  bin.write("xclip", "#!/bin/sh\nexit 1\n");  // no text on the clipboard
  ::chmod((bin / "xclip").c_str(), 0755);
  RunOptions options = inFolder(folder, {});
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  Terminal terminal(options, 10, 80);
  ASSERT_TRUE(waitForKeyWait(terminal));
  int buttonRow = -1;
  EXPECT_TRUE(terminal.waitUntil([&] {
    for (int row = 0; row < 10; ++row) {
      if (terminal.rowText(row).find("[  OK  ]") != std::string::npos) buttonRow = row;
    }
    return buttonRow >= 0;
  }));
  ASSERT_GE(buttonRow, 0);
  EXPECT_NE(terminal.rowText(buttonRow - 3).find("(i)"), std::string::npos);
  // A click beside the button does nothing; a click on it ends the wait.
  terminal.send("\x1b[<0;2;" + std::to_string(buttonRow + 1) + "M");
  EXPECT_TRUE(stillWaiting(terminal));
  const int column = static_cast<int>(terminal.rowText(buttonRow).find("[  OK  ]")) + 3;
  terminal.send("\x1b[<0;" + std::to_string(column + 1) + ";" + std::to_string(buttonRow + 1) +
                "M");
  EXPECT_EQ(terminal.wait(), 1);
}

TEST(Terminal, CtrlZGivesTheTerminalBackUntilTheProgramContinues) {
  TempFolder folder;
  Terminal terminal(inFolder(folder, {"?"}));
  ASSERT_TRUE(waitForKeyWait(terminal));
  terminal.send("\x1a");
  ASSERT_TRUE(terminal.waitForStop());
  EXPECT_FALSE(terminal.altScreen());
  EXPECT_EQ(terminal.mouseMode(), 0);
  terminal.signal(SIGCONT);
  EXPECT_TRUE(
      terminal.waitUntil([&] { return terminal.altScreen() && terminal.mouseMode() != 0; }));
  EXPECT_EQ(terminal.rowText(16), prompt);
  terminal.send("x");
  EXPECT_EQ(terminal.wait(), 0);
}

// Without a terminal type, or with the dumb one, the program writes plain
// lines, as without a terminal, and does not wait.
TEST(Terminal, ADumbTerminalGetsPlainLines) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  for (const std::string term : {"TERM=dumb", "TERM", "TERM="}) {
    RunOptions options = inFolder(folder, {"/Iweekly.sps", "/Oweekly.sbs"});
    options.env = {term};
    Terminal run(options);
    EXPECT_EQ(run.wait(), 0) << term;
    EXPECT_EQ(run.raw().find('\x1b'), std::string::npos) << term;
    EXPECT_EQ(run.raw().rfind("I:weekly.sps\r\nO:weekly.sbs\r\n", 0), 0u) << term;
    EXPECT_EQ(run.bells(), 0) << term;
    EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
    // The usage pause: its lines, and no wait.
    options.args = {"?"};
    Terminal usage(options);
    EXPECT_EQ(usage.wait(5s), 0) << term;
    EXPECT_EQ(usage.raw().find('\x1b'), std::string::npos) << term;
    EXPECT_EQ(usage.raw().rfind("\r\n" + usageTitle + "\r\n", 0), 0u) << term;
    EXPECT_NE(usage.raw().find("\r\n\r\n" + notice + " cmdwrap[125" + lineWord + "]\r\n"),
              std::string::npos)
        << term;
    EXPECT_EQ(usage.raw().find(prompt), std::string::npos) << term;
  }
}

// The usage text and its wait, then a shell that reads the line typed after
// the key; started and waiting for the key.
std::unique_ptr<Terminal> usageThenAShellThatReads(const TempFolder& folder) {
  RunOptions options;
  options.program = "/bin/sh";
  options.cwd = folder.path();
  options.args = {"-c", "\"$0\" ?; IFS= read -r line; printf 'got[%s]\\n' \"$line\"", binary()};
  auto terminal = std::make_unique<Terminal>(options);
  EXPECT_TRUE(terminal->waitForText(16, prompt));
  EXPECT_TRUE(waitForKeyWait(*terminal));
  return terminal;
}

// The row that shows what the shell read, "got[...]", once it shows.
std::string whatTheShellGot(Terminal& terminal) {
  std::string got;
  terminal.waitUntil([&] {
    for (int row = 0; row < 24; ++row) {
      if (terminal.rowText(row).find("got[") != std::string::npos) got = terminal.rowText(row);
    }
    return !got.empty();
  });
  return got;
}

// The key that ends a wait is read alone: keys typed after it stay for the
// program that reads the terminal next.
TEST(Terminal, KeysTypedAfterTheKeyStayForTheShell) {
  TempFolder folder;
  const auto terminal = usageThenAShellThatReads(folder);
  terminal->send("\x1b[Btyped ahead\n");  // Down, then a line for the shell
  EXPECT_EQ(whatTheShellGot(*terminal), "got[typed ahead]");
  EXPECT_EQ(terminal->wait(), 0);
}

// A key whose bytes come in pieces, as over a slow link, is one key: F5
// (ESC [ 1 5 ~) with a pause before its last byte neither ends the wait
// nor leaves "~" for the shell; the key after it ends the wait.
TEST(Terminal, AKeyThatComesInPiecesIsOneKey) {
  TempFolder folder;
  const auto terminal = usageThenAShellThatReads(folder);
  const auto start = std::chrono::steady_clock::now();
  terminal->send("\x1b[15");
  // The pause is what is tested, not a wait for something to happen: longer
  // than a terminal takes to send one key, shorter than half a second.
  std::this_thread::sleep_for(150ms);
  terminal->send("~x\n");
  if (std::chrono::steady_clock::now() - start >= 500ms) {
    GTEST_SKIP() << "the machine held this test back for half a second between the pieces";
  }
  EXPECT_EQ(whatTheShellGot(*terminal), "got[]");
  EXPECT_EQ(terminal->wait(), 0);
}

// Whatever ends the program, the terminal's modes are as they were before.
TEST(Terminal, EveryEndingRestoresTheTerminalModes) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  struct Ending {
    std::string name;
    std::vector<std::string> args;
    std::function<void(Terminal&)> end;
    int status;
  };
  const auto key = [](Terminal& t) {
    ASSERT_TRUE(waitForKeyWait(t));
    t.send("x");
  };
  std::vector<Ending> endings = {
      {"an ordinary run", {"/Iweekly.sps", "/Oweekly.sbs"}, [](Terminal&) {}, 0},
      {"the usage and a key", {"?"}, key, 0},
      {"an error and a key", {"/Iweekly.sps", "/Oweekly.sps"}, key, 1},
      {"Ctrl+C in the wait",
       {"?"},
       [](Terminal& t) {
         ASSERT_TRUE(waitForKeyWait(t));
         t.send("\x03");
       },
       0},
      {"Ctrl+Z, continue and a key",
       {"?"},
       [](Terminal& t) {
         ASSERT_TRUE(waitForKeyWait(t));
         t.send("\x1a");
         ASSERT_TRUE(t.waitForStop());
         t.signal(SIGCONT);
         ASSERT_TRUE(t.waitUntil([&] { return t.altScreen() && t.mouseMode() != 0; }));
         t.send("x");
       },
       0},
  };
  for (const int signal : endingSignals) {
    endings.push_back({signalName(signal) + " in the wait",
                       {"?"},
                       [signal](Terminal& t) {
                         ASSERT_TRUE(waitForKeyWait(t));
                         t.signal(signal);
                       },
                       128 + signal});
  }
  for (const Ending& ending : endings) {
    Terminal terminal(inFolder(folder, ending.args));
    ending.end(terminal);
    EXPECT_EQ(terminal.wait(), ending.status) << ending.name;
    expectModesRestored(terminal, ending.name);
    EXPECT_FALSE(terminal.altScreen()) << ending.name;
    EXPECT_EQ(terminal.mouseMode(), 0) << ending.name;
  }
}

// A job started with & from a shell with job control: the terminal belongs
// to the shell, and cmdwrap runs as without one, never stopped for touching
// it. The shell reports how the job ended (128 + the signal that stopped it).
TEST(Terminal, StartedInTheBackgroundItWorksAsWithoutATerminal) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Iweekly.sps", "/Oweekly.sbs"}, {"?"}}) {
    RunOptions options = inFolder(folder, {});
    options.program = "/bin/sh";
    options.args = {"-c", "set -m; \"$0\" \"$@\" & wait $!; echo \"[job $?]\"", binary()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    Terminal terminal(options);
    const std::string name = args.front();
    ASSERT_TRUE(terminal.waitUntil([&] {
      return terminal.raw().find("]\r\n", terminal.raw().find("[job ")) != std::string::npos;
    })) << name;
    EXPECT_NE(terminal.raw().find("[job 0]"), std::string::npos) << name << ": " << terminal.raw();
    EXPECT_FALSE(terminal.enteredAltScreen()) << name;
    expectModesRestored(terminal, name);
    EXPECT_EQ(terminal.wait(), 0) << name;
  }
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
}

TEST(Terminal, KeysComeFromTheTerminalWhenInputIsRedirected) {
  TempFolder folder;
  folder.write("input.txt", "these are no keys\n");
  RunOptions options;
  options.program = "/bin/sh";
  options.cwd = folder.path();
  options.args = {"-c", "exec \"$0\" ? < input.txt", binary()};
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(16, prompt));
  ASSERT_TRUE(waitForKeyWait(terminal));
  EXPECT_TRUE(stillWaiting(terminal));
  terminal.send("k");
  EXPECT_EQ(terminal.wait(), 0);
}

}  // namespace
}  // namespace cmdwrap::e2e
