/*
 * Runs a program on a pseudo-terminal of its own and keeps, through libvterm, the screen a user
 * would see. Output moves only in pump, which reads the master side into raw_ and feeds libvterm,
 * whose callbacks update the title, mouse, bell and alternate-screen state. There is no reader
 * thread, so the screen stands still between calls that pump; the waiting methods pump in a loop
 * until their condition holds or a deadline passes. status_ is set once the child has been reaped,
 * and master_ is -1 after a hangup.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <stdexcept>
#include <string>

#include "child.h"
#include "harness.h"
#include "text/cp932_unicode.h"

namespace cmdwrap::e2e {

Terminal::Terminal(const RunOptions& options, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::tcgetattr(slave, &modesBefore_);
  // Keys typed before the program runs wait in the terminal for it.
  if (!options.input.empty() && ::write(master_, options.input.data(), options.input.size()) !=
                                    static_cast<ssize_t>(options.input.size())) {
    throw std::runtime_error("the keys typed ahead could not be written");
  }
  RunOptions withTerm = options;
  // Goes in front of the caller's entries, which may name TERM themselves, as the dumb terminal
  // test does.
  withTerm.env.insert(withTerm.env.begin(), "TERM=xterm");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    // Makes the slave the controlling terminal of a new session, so that closing the master
    // reaches the program as SIGHUP.
    if (::login_tty(slave) != 0) ::_exit(126);
    execChild(withTerm);
  }
  ::close(slave);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps the pointer, not a copy, so the table must outlive the constructor. All
  // terminals share it; `this`, passed as user data, tells them apart.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return onProp(prop, value, user);
  };
  callbacks.bell = onBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() {
  // Once status_ is set the child is reaped and its pid may belong to another process, so it must
  // not be signalled.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

int Terminal::onProp(int prop, void* value, void* user) {
  auto* self = static_cast<Terminal*>(user);
  auto* v = static_cast<VTermValue*>(value);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      self->altScreen_ = v->boolean != 0;
      self->enteredAltScreen_ = self->enteredAltScreen_ || self->altScreen_;
      break;
    case VTERM_PROP_TITLE:
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
      // From libvterm 0.2 on, a title arrives in fragments: the first one
      // starts it afresh, the others extend it.
      if (v->string.initial) self->title_.clear();
      if (v->string.str) self->title_.append(v->string.str, v->string.len);
#else
      self->title_ = v->string ? v->string : "";
#endif
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_ = v->number;
      break;
    default:
      break;
  }
  return 1;
}

int Terminal::onBell(void* user) {
  auto* self = static_cast<Terminal*>(user);
  // Only the first bell takes the snapshot. It runs inside vterm_input_write, so the rows are
  // those drawn by the bytes before the bell, even when later output came in the same read.
  if (self->bells_++ == 0) {
    int rows = 0, columns = 0;
    vterm_get_size(self->vt_, &rows, &columns);
    for (int row = 0; row < rows; ++row) self->rowsAtBell_.push_back(self->rowText(row));
  }
  return 1;
}

void Terminal::pump(int timeoutMs) {
  if (master_ < 0) return;
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeoutMs) <= 0) return;
  char buffer[65536];
  // Drains all that is there; the loop ends because the master is non-blocking, where a blocking
  // read would hang once the output ran out.
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    raw_.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
  }
}

bool Terminal::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump(20);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool Terminal::waitForText(int row, const std::string& text) {
  return waitUntil([&] { return rowText(row).find(text) != std::string::npos; });
}

void Terminal::send(const std::string& bytes) {
  std::size_t done = 0;
  // A full terminal queue gives a short write or EAGAIN, so the rest is tried again; other errors
  // drop it.
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0)
      done += static_cast<std::size_t>(wrote);
    else if (errno != EAGAIN && errno != EINTR)
      break;
  }
}

void Terminal::hangUp() {
  pump(50);
  ::close(master_);
  master_ = -1;
}

void Terminal::signal(int signal) { ::kill(pid_, signal); }

void Terminal::resize(int rows, int columns) {
  // Output meant for the old size is drawn first. libvterm then changes size before the ioctl
  // raises SIGWINCH, so the program's redraw meets the new size.
  pump(50);
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

bool Terminal::waitForStop(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump(20);
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG | WUNTRACED) == pid_) {
      pump(50);  // what it wrote before it stopped
      if (WIFSTOPPED(raw)) return true;
      // The child is reaped here and cannot be waited for again, so wait() needs the status kept.
      status_ = statusOf(raw);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// Pumping while it waits keeps the program from blocking on a full terminal. A result of -1 means
// not ended yet and is not stored, so the call can be repeated.
int Terminal::wait(std::chrono::milliseconds timeout) {
  if (status_) return *status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump(20);
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      pump(50);
      status_ = statusOf(raw);
      return *status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
  }
}

std::string Terminal::rowText(int row) const {
  int rows = 0, columns = 0;
  vterm_get_size(vt_, &rows, &columns);
  std::u32string text;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    if (cell.chars[0] == 0) {
      text.push_back(U' ');
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        text.push_back(cell.chars[i]);
    }
  }
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example U+884C gives E8, A1, 8C: its top 4 bits, then 6 and 6.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // On a blank row npos + 1 wraps to 0, and the whole row is erased to "".
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

termios Terminal::modes() const {
  // On the master side the modes are those of the terminal the program has.
  termios now{};
  // After a hangup there is nothing to ask, and the modes come back all zero.
  if (master_ >= 0) ::tcgetattr(master_, &now);
  return now;
}

int Terminal::foreground(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  // Default and RGB colours have no palette index, hence -1.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
  return cell.fg.indexed.idx;
}

}  // namespace cmdwrap::e2e
