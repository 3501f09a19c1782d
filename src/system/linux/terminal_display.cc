#include "system/linux/terminal_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "errors/failure.h"
#include "system/linux/headless_display.h"
#include "system/linux/signals.h"
#include "text/cp932_unicode.h"
#include "window/keys.h"
#include "window/message_box.h"

namespace cmdwrap::linux_system {
namespace {

constexpr std::string_view enterWindow =
    "\x1b[22;0t"  // save the title
    "\x1b]2;cmdwrap\x07"
    "\x1b[?1049h"  // alternate screen
    "\x1b[?7l"     // no automatic wrapping: every row is placed explicitly
    "\x1b[0;37;40m\x1b[2J\x1b[H";
constexpr std::string_view leaveWindow =
    "\x1b[?1006l\x1b[?1000l"  // mouse reporting off
    "\x1b[0m\x1b[?7h\x1b[?25h"
    "\x1b[?1049l"
    "\x1b[23;0t";  // restore the title
constexpr std::string_view mouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view mouseOff = "\x1b[?1006l\x1b[?1000l";
constexpr auto doubleClickTime = std::chrono::milliseconds(500);
// How long the start of a key (a lone Esc, say) waits for its next byte: a
// slow link delivers the pieces of one key that far apart.
constexpr auto keyPieceTime = std::chrono::milliseconds(500);

// The console's colour codes are those of a PC text screen: the low four
// bits the text, the high four the background, blue as bit 0 and red as 2.
int ansiColor(int code) {
  static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[code & 7];
}

std::string sgr(unsigned char color) {
  const int text = color & 15;
  const int back = (color >> 4) & 15;
  std::string s = "\x1b[0;";
  s += std::to_string((text & 8 ? 90 : 30) + ansiColor(text));
  s += ';';
  s += std::to_string((back & 8 ? 100 : 40) + ansiColor(back));
  s += 'm';
  return s;
}

std::string moveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// The bytes and colours of a row, as the key for "did it change".
std::string rowKey(const Screen& screen, int row) {
  std::string key;
  for (int column = 0; column < Screen::columns; ++column) {
    key.push_back(static_cast<char>(screen.cell(column, row).byte));
    key.push_back(static_cast<char>(screen.cell(column, row).color));
  }
  return key;
}

// Draws one row of the model on terminal row `at`, clipped to `columns`
// terminal columns. After a double-byte character the position is set
// again, so that a terminal that draws it narrower or wider does not shift
// the rest of the row.
void drawRow(std::string& out, const Screen& screen, int row, int at, int columns) {
  out += moveTo(at, 0);
  out += sgr(Screen::white);
  out += "\x1b[2K";
  int color = -1;
  bool reposition = false;
  for (int column = 0; column < Screen::columns && column < columns;) {
    const Screen::Cell& cell = screen.cell(column, row);
    const bool pair = cell.part == Screen::Part::lead && column + 1 < Screen::columns &&
                      screen.cell(column + 1, row).part == Screen::Part::trail;
    const int width = pair ? 2 : 1;
    if (column + width > columns) break;
    if (cell.color != color) {
      color = cell.color;
      out += sgr(cell.color);
    }
    if (reposition || pair) out += moveTo(at, column);
    std::string bytes(1, static_cast<char>(cell.byte));
    if (pair) bytes.push_back(static_cast<char>(screen.cell(column + 1, row).byte));
    if (cell.part == Screen::Part::trail) bytes = " ";  // half of a character left behind
    out += cp932ToUtf8ForDisplay(bytes);
    reposition = pair;
    column += width;
  }
}

}  // namespace

TerminalDisplay::TerminalDisplay(int in, int out) : in_(in), out_(out) {
  restoreModes_ = ::tcgetattr(in_, &saved_) == 0;
  catchSuspend(true);
  open();
}

TerminalDisplay::~TerminalDisplay() {
  close();
  catchSuspend(false);
  // The window is gone: what the report said stays readable in the shell.
  for (const std::string& line : errorLines_) writeAll(STDERR_FILENO, line + "\n");
}

void TerminalDisplay::open() {
  if (restoreModes_) {
    termios raw = saved_;
    // Echo and line editing off; Ctrl+C still raises SIGINT.
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(in_, TCSANOW, &raw);
  }
  writeAll(out_, enterWindow);
  draw(shown_, true);
}

void TerminalDisplay::close() {
  writeAll(out_, leaveWindow);
  // At once and without discarding input: keys typed after the last wait
  // belong to the shell.
  if (restoreModes_) ::tcsetattr(in_, TCSANOW, &saved_);
}

// Ctrl+Z: the shell gets its terminal back while the program is stopped,
// and the window comes back when it continues.
void TerminalDisplay::suspend() {
  close();
  ::raise(SIGSTOP);
  open();
  ::tcflush(in_, TCIFLUSH);
  writeAll(out_, mouseOn);
}

TerminalDisplay::Size TerminalDisplay::size() const {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return {Screen::rows, Screen::columns};
  }
  return {ws.ws_row, ws.ws_col};
}

void TerminalDisplay::draw(const Screen& screen, bool all) {
  const Size now = size();
  std::string out = "\x1b[?25l";
  if (now.rows != drawnSize_.rows || now.columns != drawnSize_.columns) {
    all = true;
    out += sgr(Screen::white);
    out += "\x1b[2J";  // rows and columns beyond the window's, too
  }
  // A terminal of fewer rows shows a part of the window that follows the
  // cursor, as a console window smaller than its buffer does: it moves only
  // as far as it must to show the cursor row, and never past the last row.
  const int visible = std::min(now.rows, Screen::rows);
  top_ = std::clamp(top_, 0, Screen::rows - visible);
  top_ = std::clamp(top_, screen.row() - visible + 1, screen.row());
  drawn_.resize(static_cast<std::size_t>(visible));
  for (int at = 0; at < visible; ++at) {
    std::string key = rowKey(screen, top_ + at);
    if (!all && key == drawn_[at]) continue;
    drawRow(out, screen, top_ + at, at, now.columns);
    drawn_[at] = std::move(key);
  }
  out += sgr(screen.color());
  out += moveTo(screen.row() - top_, std::min(screen.column(), now.columns - 1));
  out += "\x1b[?25h";
  drawnSize_ = now;
  shown_ = screen;
  writeAll(out_, out);
}

void TerminalDisplay::present(const Screen& screen) { draw(screen, false); }

void TerminalDisplay::printed(std::string_view line, Stream stream) {
  if (stream == Stream::error) errorLines_.push_back(cp932ToUtf8ForDisplay(line));
}

void TerminalDisplay::beep() { writeAll(out_, "\a"); }

void TerminalDisplay::waitForKey() { waitForInput(-1, -1, 0); }

void TerminalDisplay::messageBox(const Screen& screen, std::string_view caption,
                                 std::string_view text) {
  const MessageBoxLayout box = drawMessageBox(screen, caption, text);
  draw(box.screen, false);
  waitForInput(box.buttonRow, box.buttonColumn, box.buttonWidth);
  draw(screen, false);
}

void TerminalDisplay::waitForInput(int buttonRow, int buttonColumn, int buttonWidth) {
  ::tcflush(in_, TCIFLUSH);  // keys typed before do not count
  writeAll(out_, mouseOn);
  std::string pending;
  std::chrono::steady_clock::time_point lastPress;
  bool pressed = false;
  int lastColumn = -1, lastRow = -1;
  std::chrono::steady_clock::time_point pieceDeadline;  // for the rest of the pending key
  bool done = false;
  while (!done) {
    pollfd fds[2] = {{in_, POLLIN, 0}, {signalFd(), POLLIN, 0}};
    const bool lone = !pending.empty() && decodeKey(pending).kind == KeyEvent::Kind::needMore;
    int timeoutMs = -1;
    if (lone) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          pieceDeadline - std::chrono::steady_clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = ::poll(fds, signalFd() >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0 && errno != EINTR) break;
    if (const int signal = pendingTermination()) {
      writeAll(out_, mouseOff);
      throw Terminated{endingFor(signal)};
    }
    if (fds[1].revents & POLLIN) drainSignalFd();
    if (takeResize()) draw(shown_, true);  // the window was resized meanwhile
    if (takeSuspend()) suspend();
    if (takeInterrupt()) break;     // Ctrl+C during a wait ends it like a key
    if (ready == 0 && lone) break;  // Esc by itself, or a key that never came whole
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // One byte at a time: once a key ends the wait, what was typed after
      // it stays in the terminal for whoever reads it next.
      char byte;
      const ssize_t got = ::read(in_, &byte, 1);
      if (got <= 0) {
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        writeAll(out_, mouseOff);
        throw Terminated{Outcome::hangup};  // the terminal went away
      }
      pending.push_back(byte);
      pieceDeadline = std::chrono::steady_clock::now() + keyPieceTime;
    }
    while (!pending.empty() && !done) {
      const KeyEvent key = decodeKey(pending);
      if (key.kind == KeyEvent::Kind::needMore) break;
      pending.erase(0, key.length);
      if (key.kind == KeyEvent::Kind::endsWait) done = true;
      if (key.kind != KeyEvent::Kind::mousePress) continue;
      const auto now = std::chrono::steady_clock::now();
      const int row = key.row + top_;  // the window's row at that terminal row
      const bool onButton =
          row == buttonRow && key.column >= buttonColumn && key.column < buttonColumn + buttonWidth;
      const bool doubleClick = pressed && now - lastPress <= doubleClickTime &&
                               key.column == lastColumn && row == lastRow;
      done = onButton || doubleClick;
      lastPress = now;
      pressed = true;
      lastColumn = key.column;
      lastRow = row;
    }
  }
  writeAll(out_, mouseOff);
}

}  // namespace cmdwrap::linux_system
