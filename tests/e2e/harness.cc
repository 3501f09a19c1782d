/*
 * Starts the built program for the tests and hands back what it did. run() forks, feeds standard
 * input, drains both output pipes together and reaps the child; Background spawns the program,
 * lets the test carry on and watches it through waitpid and /proc. Both build their arrays with
 * pointers() and environmentWith() and turn the raw wait status into one number with statusOf(). A
 * process can be reaped once, so Background keeps the result in status_, which its wait() and
 * destructor consult before touching the process id. TempFolder gives the runs a place to work.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child.h"
#include "text/cp932_unicode.h"

extern char** environ;

namespace cmdwrap::e2e {
namespace {

constexpr uid_t nobody = 65534;

}  // namespace

// An exit code of 3 stays 3; an end by SIGKILL (9) becomes 128 + 9 = 137, as a shell shows it.
// `raw` must describe a process that has ended, not one that has merely stopped.
int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// The result points into `strings`, so that vector must stay alive and unchanged until the exec or
// spawn call is done. The null pointer marks the end of the array for execve and posix_spawn,
// which get no length.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// The tests start with every signal at its default action and none blocked,
// whatever started them: a shell without job control ignores SIGINT and
// SIGQUIT for a command it starts with "&", nohup ignores SIGHUP, and every
// program a test starts would inherit that and keep it. A test that wants a
// signal ignored in a child ignores it itself.
[[maybe_unused]] const bool signalsAtDefault = [] {
  // Runs as a static initializer, so the dispositions are reset before main gets to a test that
  // starts a child.
  for (int signal = 1; signal < NSIG; ++signal) {
    // With a null new action sigaction only tells the current one. Numbers the C library refuses
    // fail here and are passed over. A handler set with SA_SIGINFO sits in the other field, so
    // sa_handler is compared only without that flag.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_IGN) {
      ::signal(signal, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  return ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}();

// A helper server's child: no terminal, no output, a session of its own.
void detachChild() {
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::setsid();
}

// What the child does between fork and exec.
[[noreturn]] void execChild(const RunOptions& options) {
  // Steps whose failure would spoil the run leave with a code of their own: 126 for the folder,
  // 125 for the rights, 127 for the exec. _exit keeps the forked copy from flushing the test's
  // buffers or running its exit handlers. The folder is entered while the old rights still hold.
  if (::chdir(options.cwd.c_str()) != 0) ::_exit(126);
  // A program ended by a signal such as SIGABRT leaves no core file among
  // the test's files.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again. A
  // write past it raises SIGXFSZ, set to its default action below, which ends a program that does
  // not handle it.
  if (options.fileSizeLimit) {
    rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.unprivileged && ::geteuid() == 0) {
    // The order matters: once setuid has given up root, the groups and the group id can no longer
    // be changed, and the program would keep root's groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(125);
    }
  }
  // An ignored signal stays ignored across exec, and run() itself ignores SIGPIPE in the test
  // process, so children forked after that would otherwise start with it ignored.
  for (int s : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGXFSZ}) ::signal(s, SIG_DFL);
  // The first entry is also the path execve opens. There is no search through PATH, and a relative
  // path counts from `cwd`, entered above.
  std::vector<std::string> argv{options.program.empty() ? binary() : options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = environmentWith(options.env);
  // The pointers are taken once both vectors are complete: a later insertion could move the
  // strings and leave the pointers dangling.
  std::vector<char*> argp = pointers(argv);
  std::vector<char*> envp = pointers(env);
  ::execve(argp[0], argp.data(), envp.data());
  ::_exit(127);
}

std::string binary() { return CMDWRAP_BINARY; }

namespace {

// Whether every folder from the root down to `path` lets others through.
bool traversableByOthers(const std::filesystem::path& path) {
  // For /tmp/cmdwrap-e2e-abc this looks at that folder, then /tmp, then /. Only the search bit for
  // others counts, since following a known path needs no listing. A folder that cannot be examined
  // counts as closed.
  for (std::filesystem::path p = path;; p = p.parent_path()) {
    struct stat info;
    if (::stat(p.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    if (p == p.root_path() || p.empty()) return true;
  }
}

}  // namespace

std::optional<std::string> programForNobody(const TempFolder& tools) {
  ::chmod(tools.path().c_str(), 0755);
  // The folder itself was opened just above, so a closed one is normally a parent, which the test
  // has no business changing. The check comes before the copy, so nullopt leaves no file behind.
  if (!traversableByOthers(tools.path())) return std::nullopt;
  const std::string program = tools / "cmdwrap";
  std::filesystem::copy_file(binary(), program);
  ::chmod(program.c_str(), 0755);
  return program;
}

std::string nobodyCannotReach(const TempFolder& tools) {
  return "user 65534 (nobody) cannot reach the temporary folder " + tools.path() +
         " (a folder on its way is closed to other users): set TMPDIR to one it can reach";
}

std::vector<std::string> preloading(const std::string& library) {
  // The sanitizers' library would otherwise insist on coming first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: with ASAN_OPTIONS=detect_leaks=0 the entry becomes
  // ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0. Without them there is no leading colon.
  return {"LD_PRELOAD=" + library, std::string("ASAN_OPTIONS=") +
                                       (asan ? std::string(asan) + ":" : "") +
                                       "verify_asan_link_order=0"};
}

std::vector<std::string> pausingAt(const std::string& call, const std::string& pathEnd, int count,
                                   bool thenAwaitSignal) {
  std::vector<std::string> env = preloading(CMDWRAP_CALL_PAUSE);
  env.push_back("CMDWRAP_PAUSE_CALL=" + call);
  env.push_back("CMDWRAP_PAUSE_PATH=" + pathEnd);
  env.push_back("CMDWRAP_PAUSE_AFTER=" + std::to_string(count));
  // Left out altogether, not set to 0, when the program is to go on as soon as it is continued.
  if (thenAwaitSignal) env.push_back("CMDWRAP_PAUSE_FOR_SIGNAL=1");
  return env;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> entries;
  // The map is keyed by name and holds the whole NAME=VALUE text, so a name comes out once. With
  // PATH=/bin inherited and PATH=/x in `extra`, only PATH=/x is left. The result is sorted by
  // name.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    entries[entry.substr(0, entry.find('='))] = entry;
  }
  // Taken in order: of two entries for one name the later wins, and a bare name after NAME=VALUE
  // takes the variable out again.
  for (const std::string& entry : extra) {
    const std::string name = entry.substr(0, entry.find('='));
    if (entry.find('=') == std::string::npos) {
      entries.erase(name);  // a bare name removes the variable
    } else {
      entries[name] = entry;
    }
  }
  std::vector<std::string> result;
  for (auto& [name, entry] : entries) result.push_back(entry);
  return result;
}

TempFolder::TempFolder() {
  // A writable array, not a pointer to a literal: mkdtemp replaces the X's in place, and path_ is
  // copied from it afterwards.
  char pattern[] = "/tmp/cmdwrap-e2e-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0777);  // reachable for a test that drops its rights
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Folders a test made unreadable must be opened up to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The rights are added before the iterator moves on, because moving on is what opens the
    // folder. Symbolic links are left out: permissions() would follow one and could change a
    // folder outside this one.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // Removes links themselves, not what they point to. The error goes into `ignored` because a
  // destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  // An existing file is emptied and rewritten in place, so it keeps its mode and its other hard
  // links. Binary mode and the string's own length let null bytes through.
  std::ofstream(*this / name, std::ios::binary) << bytes;
}

std::string TempFolder::read(const std::string& name) const { return readFile(*this / name); }

bool TempFolder::exists(const std::string& name) const {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
  // existing.
  return ::lstat((*this / name).c_str(), &info) == 0;
}

// Runs the program to its end and collects its output. The child is cut off from the terminal, and
// the parent reads both pipes at once, as a program that filled the one nobody reads would block
// for good.
RunResult run(const RunOptions& options) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  int in[2];
  if (::pipe(in) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(options.input.empty() ? null : in[0], STDIN_FILENO);
    ::dup2(options.discardOutput ? null : out[1], STDOUT_FILENO);
    ::dup2(options.discardOutput ? null : err[1], STDERR_FILENO);
    // After dup2 the originals must go: a child that kept in[1] open would hold its own standard
    // input open and never see its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    // No controlling terminal: the program must not find one to wait on.
    ::setsid();
    execChild(options);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  {
    // The input is small: written whole before the output is read.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    // write may take only part of the bytes, so `done` moves on by what was taken. With no input
    // the loop is skipped and the pipe is simply closed.
    while (done < options.input.size()) {
      const ssize_t wrote =
          ::write(in[1], options.input.data() + done, options.input.size() - done);
      // A program that ends or closes its input early makes write fail with EPIPE, since SIGPIPE
      // is ignored. That is no error of the run: the output and the status still count.
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::close(in[1]);
  }
  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The wait is cut into pieces of a second so that the deadline is looked at even when the
    // program writes nothing.
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writer has gone and that holds no more data reports POLLHUP without POLLIN;
      // the read then returns 0, which is how the end is noticed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll passes over a negative descriptor, so the other pipe can go on being read in the
        // same array.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  // A pipe still open here means the deadline passed or poll failed. A program killed for it shows
  // up as status 137.
  if (open > 0) ::kill(pid, SIGKILL);  // a hang is a failure, not a stuck test run
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  result.status = statusOf(raw);
  return result;
}

// Reads up to the end of the stream instead of asking for the size, so files in /proc, which
// report size 0, come out whole. A missing file gives "", the same as an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixture(const std::string& name) {
  return readFile(std::string(CMDWRAP_FIXTURES) + "/" + name);
}

// Without a line end find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Gives "" when the text has no line end at all, and also when nothing follows the first one.
std::string reasonLine(const std::string& err) {
  const std::size_t end = err.find('\n');
  return end == std::string::npos ? "" : firstLine(err.substr(end + 1));
}

std::string reportLine(unsigned position, int number) {
  return "cmdwrap [" + std::to_string(position) +
         "\xe8\xa1\x8c]:\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc[" + std::to_string(number) + "]";
}

std::string utf8(const std::string& cp932) {
  const auto converted = cp932ToUtf8(cp932);
  if (!converted) throw std::runtime_error("not code page 932 text");
  return *converted;
}

// `folder` is kept as a reference for out() and err(), so it must outlive this object. The spawn
// returns at once; the test learns of the end through wait().
Background::Background(const TempFolder& folder, const std::vector<std::string>& args, int output,
                       const std::vector<std::string>& env)
    : folder_(folder) {
  std::vector<std::string> argv = {binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp = pointers(argv);
  std::vector<std::string> environment = environmentWith(env);
  std::vector<char*> envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions are carried out in the order they are added, so the change of folder has to come
  // before out.txt and err.txt are opened by their bare names.
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int failed = posix_spawn(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Throwing from the constructor means the destructor does not run, so no signal is sent to a
  // process id that was never given.
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Background::~Background() {
  // Once status_ is set the process has been reaped and its id may belong to another process, so
  // no signal is sent. SIGKILL also ends a stopped process, and the wait reaps it.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
}

// Polls with WNOHANG, sleeping 1 ms in between. The status is looked at before the clock, so a
// timeout of 0 still checks once, and calls after the end return the stored status.
std::optional<int> Background::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = statusOf(raw);
    } else if (std::chrono::steady_clock::now() > deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return status_;
}

bool Background::stop() {
  ::kill(pid_, SIGSTOP);
  int raw = 0;
  // WUNTRACED makes waitpid return for a stop as well as for an end, so when this gives true the
  // process stands still. If it had ended first, this call reaped it, and its status must be kept
  // here.
  if (::waitpid(pid_, &raw, WUNTRACED) == pid_ && WIFSTOPPED(raw)) return true;
  status_ = statusOf(raw);
  return false;
}

void Background::resume() const { ::kill(pid_, SIGCONT); }

// Sends no signal itself: it waits for a stop the program brings about, such as the one pausingAt
// asks for. An end seen here is stored, since waitpid will not report it again.
bool Background::waitForStop() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!status_) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG | WUNTRACED) == pid_) {
      if (WIFSTOPPED(raw)) return true;
      status_ = statusOf(raw);
    } else if (std::chrono::steady_clock::now() > deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return false;
}

bool Background::canSeeOpenFiles() { return std::filesystem::exists("/proc/self/fdinfo"); }

bool Background::waitUntilFileInfo(const std::string& name,
                                   const std::function<bool(const std::string&)>& holds,
                                   std::chrono::seconds timeout) {
  // The links in /proc show resolved paths, so the name is resolved too, for instance when /tmp is
  // a link. The weak form also accepts a file that does not exist yet.
  const std::filesystem::path path = std::filesystem::weakly_canonical(name);
  const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      std::error_code unreadable;
      // A descriptor closed since the listing gives an empty path, which differs from `path` and
      // is skipped like an unrelated file.
      if (std::filesystem::read_symlink(fd.path(), unreadable) != path) continue;
      std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/" +
                         fd.path().filename().string());
      for (std::string line; std::getline(info, line);) {
        if (holds(line)) return true;
      }
    }
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = statusOf(raw);
      return false;
    }
    // A short pause, as the state waited for may last only a moment.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return false;
}

bool Background::waitUntilOpen(const std::string& name) {
  // Its lock is taken once its size is: from then on a cut is one the
  // program must notice.
  return waitUntilFileInfo(
      name, [](const std::string& line) { return line.rfind("lock:", 0) == 0; },
      std::chrono::seconds(10));
}

bool Background::waitUntilReadPast(const std::string& name, std::uint64_t bytes) {
  return waitUntilFileInfo(
      name,
      [&](const std::string& line) {
        // For the line "pos:\t101" stoull skips the tab and gives 101, which is past 100; a
        // position of exactly 100 is not.
        return line.rfind("pos:", 0) == 0 && std::stoull(line.substr(4)) > bytes;
      },
      std::chrono::seconds(60));
}

std::string Background::state() const {
  const std::string process = "/proc/" + std::to_string(pid_);
  const std::string stat = readFile(process + "/stat");
  // The stat line reads like "1234 (cmdwrap) S 1 ...". The name in brackets may itself hold blanks
  // or brackets, so the last ")" is looked for, and the state letter stands two places after it.
  const std::size_t end = stat.rfind(')');
  const std::string wchan = readFile(process + "/wchan");
  return "state " +
         (end == std::string::npos || end + 2 >= stat.size() ? std::string("unknown")
                                                             : stat.substr(end + 2, 1)) +
         ", waiting in " + (wchan.empty() || wchan == "0" ? std::string("no system call") : wchan);
}

}  // namespace cmdwrap::e2e
