// Runs a helper program directly (fork and exec with an argument list, never
// through a shell), under a time limit after which it is killed by its PID.
// A Ctrl+C or an ending signal stops the wait and kills it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmdwrap::linux_system {

struct ToolRun {
  bool started = false;   // false when the program could not be run at all
  bool timedOut = false;  // killed at the time limit
  int exitCode = -1;      // when it exited by itself
  std::string output;     // its standard output, when captured
  std::string errors;     // its standard error, when output is captured
};

struct ToolOptions {
  std::string_view input;      // written to its standard input, then closed
  bool captureOutput = false;  // else standard output goes to /dev/null
  bool ownSession = false;     // setsid: it may outlive this program
  int timeoutMs = 5000;
};

ToolRun runTool(const std::vector<std::string>& argv, const ToolOptions& options);

// Whether `name` is an executable file in a folder of PATH.
bool onPath(const std::string& name);

}  // namespace cmdwrap::linux_system
