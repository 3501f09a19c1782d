// An input that another program changes while cmdwrap reads it: the run
// is held while its input is open, the input changed, and the change
// reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "harness.h"

namespace cmdwrap::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// cmdwrap started with its standard output a pipe that has room for its
// first two lines only ("I:in.sps", "O:out.sbs"): it opens its input and
// then waits to print the line count, until the test reads the pipe.
class HeldRun {
 public:
  HeldRun(const TempFolder& folder, const std::vector<std::string>& args) : folder_(folder) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_ = pipeFds[0];
    const int write = pipeFds[1];
    const int capacity = ::fcntl(write, F_SETPIPE_SZ, 4096) > 0 ? ::fcntl(write, F_GETPIPE_SZ) : -1;
    std::string room;
    for (std::size_t i = 0; i < args.size(); ++i)
      room += std::string(i ? "O:" : "I:") + args[i].substr(2) + "\n";
    if (capacity <= static_cast<int>(room.size())) throw std::runtime_error("no pipe size");
    const std::string fill(static_cast<std::size_t>(capacity) - room.size(), 'x');
    if (::write(write, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) {
      throw std::runtime_error("pipe not filled");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(write);
    if (spawned != 0) throw std::runtime_error("spawn failed");
  }
  ~HeldRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(read_);
  }

  // Whether some process holds a flock lock on the file, as /proc/locks
  // shows it (its device as major:minor in hex, then its inode).
  static bool hasFlock(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      std::istringstream fields(line);
      std::vector<std::string> words;
      for (std::string word; fields >> word;) words.push_back(word);
      if (words.size() > 5 && words[1] == "FLOCK" && words[5] == id) return true;
    }
    return false;
  }

  // Waits until another open file holds both locks on `name`, by fcntl and
  // by flock: the program has taken the input's size and locked it.
  bool waitUntilLocked(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
      struct flock region {};
      region.l_type = F_WRLCK;
      region.l_whence = SEEK_SET;
      const bool locked =
          fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK;
      if (fd >= 0) ::close(fd);
      // The program takes its flock lock a moment after the other one.
      if (locked && hasFlock(folder_ / name)) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(50us);
    }
    return false;
  }

  // Lets it go on: reads its output to the end, and waits for its status.
  int finish() {
    char buffer[4096];
    while (::read(read_, buffer, sizeof buffer) > 0) {
    }
    int raw = 0;
    ::waitpid(std::exchange(pid_, -1), &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string err() const { return folder_.read("err.txt"); }

 private:
  const TempFolder& folder_;
  pid_t pid_ = -1;
  int read_ = -1;
};

// An input that another program changes after cmdwrap opened it, before the
// script is written: a script of fragments of both versions is no script
// of the input, and the run says so.
TEST(FilesChangedInput, AnInputChangedWhileItWasReadIsReported) {
  const std::string text = fixture("weekly.sps");
  std::string other = text;
  for (char& c : other) c = c == 'E' ? 'e' : c;  // the same size, other bytes
  ASSERT_NE(other, text);
  struct Case {
    std::string what;
    std::function<void(const TempFolder&)> change;
    std::string says;
  };
  const Case cases[] = {
      {"rewritten in place, the same size",
       [&](const TempFolder& f) {
         const int fd = ::open((f / "in.sps").c_str(), O_WRONLY | O_CLOEXEC);
         EXPECT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
         ::close(fd);
       },
       "in.sps: the input changed while it was read"},
      {"cut and filled again, as cp does", [&](const TempFolder& f) { f.write("in.sps", other); },
       "while it was read"},
      {"grown",
       [&](const TempFolder& f) {
         const int fd = ::open((f / "in.sps").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
         ::close(fd);
       },
       "it grew from"},
      {"replaced under its name, as an editor saves",
       [&](const TempFolder& f) {
         f.write("new.sps", text);
         fs::rename(f / "new.sps", f / "in.sps");
       },
       "its name leads to another file now"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("in.sps", text);
    folder.write("out.sbs", "old");
    // Written long ago: a change now cannot fall into the same tick of the
    // file system's clock.
    const timespec longAgo[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "in.sps").c_str(), longAgo, 0), 0);
    HeldRun cmdwrap(folder, {"/Iin.sps", "/Oout.sbs"});
    ASSERT_TRUE(cmdwrap.waitUntilLocked("in.sps")) << c.what << ": " << cmdwrap.err();
    // Its own flock lock is there beside the other: shared, so that only a
    // writer is kept out.
    const int fd = ::open((folder / "in.sps").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << c.what;
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0) << c.what;
    ::close(fd);
    c.change(folder);
    EXPECT_EQ(cmdwrap.finish(), 1) << c.what << ": " << cmdwrap.err();
    EXPECT_EQ(firstLine(cmdwrap.err()), reportLine(94, 62)) << c.what << ": " << cmdwrap.err();
    EXPECT_NE(reasonLine(cmdwrap.err()).find(c.says), std::string::npos)
        << c.what << ": " << cmdwrap.err();
    if (c.says == "it grew from") {
      EXPECT_EQ(reasonLine(cmdwrap.err()).find("shorter"), std::string::npos) << cmdwrap.err();
    }
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
