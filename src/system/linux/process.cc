/*
 * Runs an external tool as a child process and collects its exit code and, when asked, its output.
 * runTool makes the pipes, forks, then serves input and output in one poll loop until every pipe
 * is closed. One deadline covers that loop and reap, which collects the child or kills it. A
 * pending termination or interrupt ends both early. onPath is a separate lookup that starts
 * nothing.
 */
#include "system/linux/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "errors/failure.h"
#include "system/linux/signals.h"

namespace cmdwrap::linux_system {
namespace {

using Clock = std::chrono::steady_clock;

// The -1 makes a second close harmless, ends the poll loop's wait for this pipe, and makes poll
// skip the entry.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for the child to exit, killing it at the deadline. Returns false
// when it had to be killed.
bool reap(pid_t pid, Clock::time_point deadline, int& exitCode) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal reports as shells do: SIGKILL, 9, gives 137.
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (done < 0 && errno != EINTR) return true;
    // False therefore also covers a child killed for a pending signal, not just a late one.
    if (Clock::now() >= deadline || pendingTermination() || interruptPending()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    ::usleep(2000);
  }
}

}  // namespace

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  std::size_t begin = 0;
  // With <=, an empty last element still counts: "/bin:" has size 5, so begin = 5 gives one more
  // round, for the current folder.
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(begin, end - begin);
    if (folder.empty()) folder.assign(1, '.');
    const std::string candidate = folder + "/" + name;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

ToolRun runTool(const std::vector<std::string>& argv, const ToolOptions& options) {
  ToolRun result;
  // The child's standard input, output and error; output and error only
  // when they are captured.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) closeFd(*fd);
  };
  // Without O_CLOEXEC the tool would inherit the write end of its own input and never see it end.
  // The dup2 copies do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 ||
      (options.captureOutput && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0))) {
    closeAll();
    return result;
  }
  // Built before the fork, so the child need not allocate; the pointers borrow from argv.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (options.ownSession) ::setsid();
    // Default dispositions, not this program's handlers.
    for (int s : {SIGINT, SIGPIPE, SIGXFSZ}) ::signal(s, SIG_DFL);
    for (int s : endRequestSignals()) ::signal(s, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(options.captureOutput ? out[1] : null, STDOUT_FILENO);
    ::dup2(options.captureOutput ? err[1] : null, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // Reads report the end only once no write end is open, this process's copies included.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  if (pid < 0) {
    closeAll();
    return result;
  }
  result.started = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);

  // Feed the input and collect the output together, so that neither side
  // can block the other.
  std::string_view input = options.input;
  if (input.empty()) closeFd(in[1]);
  // Room for some bytes is not room for all: a blocking write could stall while the tool waits for
  // its output to be read.
  if (in[1] >= 0) ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  while (in[1] >= 0 || out[0] >= 0 || err[0] >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || pendingTermination() || interruptPending()) break;
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // At most 100 ms a turn, so that pending signals are noticed soon; with 30 ms left it waits
    // 30.
    if (::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 100))) < 0 &&
        errno != EINTR) {
      break;
    }
    if (in[1] >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t wrote = ::write(in[1], input.data(), input.size());
      if (wrote > 0) input.remove_prefix(static_cast<std::size_t>(wrote));
      if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) closeFd(in[1]);
    }
    for (int i : {1, 2}) {
      int& fd = i == 1 ? out[0] : err[0];
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 1 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(fd);
      }
    }
  }
  closeAll();
  // After a timeout, a child that has already exited still counts as finished, since reap looks
  // before it checks the deadline.
  result.timedOut = !reap(pid, deadline, result.exitCode);
  // 127 is what the child exits with when execvp fails; a tool's own 127 reads the same.
  if (result.exitCode == 127) result.started = false;
  return result;
}

}  // namespace cmdwrap::linux_system
