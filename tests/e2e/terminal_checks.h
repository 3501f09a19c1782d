// What the terminal tests share: the texts they look for, the program run
// in a folder, the signals that end it, and the check that the terminal's
// modes came back.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "harness.h"

namespace cmdwrap::e2e {

inline const std::string notice =
    "\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f";  // 中断しました
inline const std::string prompt = utf8(
    "\x94"
    "C\x88\xd3\x82\xcc\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2");
inline const std::string lineWord = "\xe8\xa1\x8c";  // 行

inline RunOptions inFolder(const TempFolder& folder, std::vector<std::string> args) {
  RunOptions options;
  options.cwd = folder.path();
  options.args = std::move(args);
  return options;
}

// The signals that end the program, besides Ctrl+C: each is an ending it
// handles, with status 128 plus the signal.
inline const int endingSignals[] = {SIGHUP,  SIGTERM, SIGQUIT,     SIGUSR1,
                                    SIGALRM, SIGXCPU, SIGRTMIN + 3};

inline std::string signalName(int signal) { return "signal " + std::to_string(signal); }

// The terminal's modes are those it had before the program started.
inline void expectModesRestored(const Terminal& terminal, const std::string& name) {
  const termios before = terminal.modesBefore();
  const termios after = terminal.modes();
  EXPECT_EQ(after.c_iflag, before.c_iflag) << name;
  EXPECT_EQ(after.c_oflag, before.c_oflag) << name;
  EXPECT_EQ(after.c_cflag, before.c_cflag) << name;
  EXPECT_EQ(after.c_lflag, before.c_lflag) << name;
  for (std::size_t i = 0; i < NCCS; ++i)
    EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << name << " c_cc[" << i << "]";
}

}  // namespace cmdwrap::e2e
