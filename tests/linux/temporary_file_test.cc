// The registry of the temporary file: a signal that would end the program
// at once removes it first, and then ends the program as it would have.
#include "system/linux/temporary_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace cmdwrap::linux_system {
namespace {

namespace fs = std::filesystem;

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cmdwrap-temporary-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = (folder_ / ".cmdwrap-1-0.tmp").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs `body` in a child with the file made; how the child ended.
  template <typename Body>
  int inChild(Body body) {
    std::ofstream(path_) << "new";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit noCore{0, 0};  // the signals that dump one leave none
      ::setrlimit(RLIMIT_CORE, &noCore);
      body();
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(TemporaryFileTest, ASignalThatEndsTheProgramRemovesItFirst) {
  for (const int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGABRT}) {
    const int status = inChild([&] {
      ::signal(signal, SIG_DFL);
      registerTemporary(path_);
      ::raise(signal);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_FALSE(fs::exists(path_)) << signal;
  }
}

TEST_F(TemporaryFileTest, AForgottenFileAndAHandledSignalAreLeftAlone) {
  // Renamed into place: the file is the output now.
  int status = inChild([&] {
    registerTemporary(path_);
    forgetTemporary();
    ::raise(SIGQUIT);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
  EXPECT_TRUE(fs::exists(path_));
  // A signal the program handles itself ends it through its own ending,
  // which removes the file there.
  status = inChild([&] {
    ::signal(SIGUSR2, [](int) { std::_Exit(7); });
    registerTemporary(path_);
    ::raise(SIGUSR2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(TemporaryFileTest, SignalsWaitWhileHeld) {
  const int status = inChild([&] {
    registerTemporary(path_);
    {
      SignalsHeld held;
      ::raise(SIGQUIT);
      // Still here: the signal waits until it is let through.
      if (!fs::exists(path_)) std::_Exit(3);
    }
    std::_Exit(4);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
}  // namespace cmdwrap::linux_system
