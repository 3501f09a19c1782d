// Running the built cmdwrap for end-to-end tests: headless with pipes, or in
// a pseudo-terminal whose output a real terminal emulator (libvterm) reads.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace cmdwrap::e2e {

// A fresh folder for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string cwd = ".";
  std::vector<std::string> env;                // extra NAME=VALUE entries
  std::optional<unsigned long> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  bool unprivileged = false;                   // run as nobody when started as root
  std::string program;                         // another program to run instead of cmdwrap
  std::string input;  // its standard input (else /dev/null); in a Terminal, typed before it starts
  bool discardOutput = false;  // standard output and error to /dev/null
};

struct RunResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

std::string binary();
// A copy of the built program in `tools` that user 65534 (nobody) can run,
// since the checkout may be in a home folder others cannot enter (/root is
// 0700); nullopt when a folder on the way to `tools` is closed to others.
std::optional<std::string> programForNobody(const TempFolder& tools);
// Why programForNobody gave nothing, as a test's skip reason.
std::string nobodyCannotReach(const TempFolder& tools);

// The environment entries that preload `library` into the program.
std::vector<std::string> preloading(const std::string& library);
// The environment entries that make the program stop itself (SIGSTOP) once
// the `count`-th call of `call` ("write" for writev and pwritev, "read" or
// "mmap") on a file whose path
// ends in `pathEnd` has returned; with `thenAwaitSignal`, once continued it
// also waits until a signal it handles has come.
std::vector<std::string> pausingAt(const std::string& call, const std::string& pathEnd,
                                   int count = 1, bool thenAwaitSignal = false);
RunResult run(const RunOptions& options);

// The environment a child gets: this one's, with `extra` entries replacing
// those of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra);

// cmdwrap in an 80x24 (or other) pseudo-terminal. TERM is xterm unless
// the options give another value or remove it.
class Terminal {
 public:
  explicit Terminal(const RunOptions& options, int rows = 24, int columns = 80);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Feeds the program's output to the emulator until `done` holds or the
  // time runs out; returns whether it held.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForText(int row, const std::string& text);
  void send(const std::string& bytes);
  // Closes the terminal's master side: the program gets a hangup.
  void hangUp();
  void signal(int signal);
  // Gives the terminal a new size; the program gets SIGWINCH.
  void resize(int rows, int columns);

  // Waits until the program has stopped itself (Ctrl+Z); whether it did.
  bool waitForStop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the program to end; its exit status, or 128 + signal.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool exited() const { return status_.has_value(); }

  std::string rowText(int row) const;         // UTF-8, trailing blanks removed
  int foreground(int row, int column) const;  // palette index, -1 for default
  bool altScreen() const { return altScreen_; }
  bool enteredAltScreen() const { return enteredAltScreen_; }
  // The rows as they were when the program beeped, just before its end.
  const std::vector<std::string>& rowsAtBell() const { return rowsAtBell_; }
  const std::string& title() const { return title_; }
  int bells() const { return bells_; }
  int mouseMode() const { return mouse_; }
  const std::string& raw() const { return raw_; }  // everything the program wrote
  // The terminal's modes (as stty shows them): as they were before the
  // program started, and as they are now.
  const termios& modesBefore() const { return modesBefore_; }
  termios modes() const;
  pid_t pid() const { return pid_; }

 private:
  void pump(int timeoutMs);
  static int onProp(int prop, void* value, void* user);
  static int onBell(void* user);

  int master_ = -1;
  pid_t pid_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool altScreen_ = false;
  bool enteredAltScreen_ = false;
  std::vector<std::string> rowsAtBell_;
  std::string title_;
  int bells_ = 0;
  int mouse_ = 0;
  std::string raw_;
  termios modesBefore_{};
  std::optional<int> status_;
};

// cmdwrap started in the background in `folder`, in a session of its own,
// its standard output and error going to out.txt and err.txt there (or its
// output to the descriptor `output`, when one is given). Killed when it is
// still running at the end.
class Background {
 public:
  Background(const TempFolder& folder, const std::vector<std::string>& args, int output = -1,
             const std::vector<std::string>& env = {});
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const { return folder_.read("out.txt"); }
  std::string err() const { return folder_.read("err.txt"); }

  // Waits for the end, at most `timeout`: the exit status (128 + the signal
  // that ended it), or nothing while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Stops it (SIGSTOP); false when it had ended first.
  bool stop();
  // Waits until it has stopped itself; false when it ended or 60 s passed.
  bool waitForStop();
  void resume() const;
  // Waits until it holds `name` open and locked, which it does once it has
  // taken the file's size; false when it ended or 10 s passed.
  bool waitUntilOpen(const std::string& name);
  // Waits until it has read `name` past its first `bytes` bytes; false when
  // it ended, closed the file or 60 s passed.
  bool waitUntilReadPast(const std::string& name, std::uint64_t bytes);
  // What the system says it is doing (its state and where it waits), for
  // a report of one that does not end.
  std::string state() const;
  // Whether waitUntilOpen can tell: /proc shows which files a process holds.
  static bool canSeeOpenFiles();

 private:
  // Waits until a line of what /proc tells of its descriptor for `name`
  // satisfies `holds`.
  bool waitUntilFileInfo(const std::string& name,
                         const std::function<bool(const std::string&)>& holds,
                         std::chrono::seconds timeout);
  const TempFolder& folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A private X server (Xvfb) for clipboard tests, on a display number of its
// own choosing; stopped with the test.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A Wayland compositor (weston on its X11 backend) inside an X server.
class Compositor {
 public:
  explicit Compositor(const XServer& x);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  bool running() const { return running_; }
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for its clients.
  std::vector<std::string> environment() const;

 private:
  TempFolder runtime_;
  std::string socket_;
  pid_t pid_ = -1;
  bool running_ = false;
};

// The bytes of a code-page-932 text as UTF-8 (for comparing screen rows).
std::string utf8(const std::string& cp932);

// A whole file's bytes; a file of tests/fixtures.
std::string readFile(const std::string& path);
std::string fixture(const std::string& name);

// The first line of a text, without its line end.
std::string firstLine(const std::string& text);
// The second line of a report: the file and the cause.
std::string reasonLine(const std::string& err);

// The report line "cmdwrap [P行]:エラー[N]" as UTF-8.
std::string reportLine(unsigned position, int number);

}  // namespace cmdwrap::e2e
