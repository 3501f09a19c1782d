#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "child.h"
#include "harness.h"

namespace cmdwrap::e2e {

XServer::XServer() {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    detachChild();
    ::dup2(fds[1], 3);
#ifdef __linux__
    // Clients reach it by its abstract socket alone, so that it makes no
    // /tmp/.X11-unix that would stay behind.
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "unix",
            "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
#else
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
            "1024x768x24", static_cast<char*>(nullptr));
#endif
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd fd{fds[0], POLLIN, 0};
  while (::poll(&fd, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

Compositor::Compositor(const XServer& x) : socket_("cmdwrap-wl-" + std::to_string(::getpid())) {
  if (!x.running() || ::access("/usr/bin/weston", X_OK) != 0) return;
  ::chmod(runtime_.path().c_str(), 0700);
  pid_ = ::fork();
  if (pid_ == 0) {
    detachChild();
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string socket = "--socket=" + socket_;
    ::execl("/usr/bin/weston", "weston", "--backend=x11-backend.so", socket.c_str(),
            "--idle-time=0", "--shell=desktop-shell.so", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !running_; ++i) {
    running_ = runtime_.exists(socket_);
    if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The socket exists a moment before the compositor answers on it.
  for (int i = 0; i < 100 && running_; ++i) {
    RunOptions probe;
    probe.program = "/usr/bin/wl-paste";
    probe.args = {"--list-types"};
    probe.env = environment();
    const RunResult result = run(probe);
    if (result.err.find("Failed to connect") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Whether a process other than this one has `entry` in its environment.
bool anyProcessWith(const std::string& entry) {
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pid == std::to_string(::getpid())) continue;
    std::string environment = readFile(process.path() / "environ");
    for (std::size_t start = 0; start < environment.size();) {
      const std::size_t end = std::min(environment.find('\0', start), environment.size());
      if (environment.compare(start, end - start, entry) == 0) return true;
      start = end + 1;
    }
  }
  return false;
}

Compositor::~Compositor() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Clients that outlive their run (wl-copy's background half, holding the
    // clipboard) end with the compositor and then remove their files: wait.
    for (int i = 0; i < 100 && anyProcessWith("WAYLAND_DISPLAY=" + socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

std::vector<std::string> Compositor::environment() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + runtime_.path()};
}

}  // namespace cmdwrap::e2e
