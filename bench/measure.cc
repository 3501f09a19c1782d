// Times two commands against each other: runs them in turn, `runs` times
// each, deleting each one's output file before its run, and prints for each
// the best wall time in milliseconds and the largest peak resident memory in
// KiB: "msA kibA msB kibB". Runs in turn, so that a change in the machine's
// load meanwhile touches both alike.
//   cmdwrap_measure RUNS OUTPUT_A COMMAND_A... --- OUTPUT_B COMMAND_B...
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

struct Command {
  const char* output;
  std::vector<char*> argv;
  double bestMs = 1e300;
  long peakKib = 0;
};

bool runOnce(Command& command) {
  ::unlink(command.output);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned =
      posix_spawn(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  command.bestMs = std::min(command.bestMs, took.count());
  command.peakKib = std::max(command.peakKib, static_cast<long>(usage.ru_maxrss));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Command> commands(1);
  if (argc < 4) return 2;
  const int runs = std::atoi(argv[1]);
  commands.back().output = argv[2];
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "---") == 0 && i + 1 < argc) {
      commands.back().argv.push_back(nullptr);
      commands.emplace_back();
      commands.back().output = argv[++i];
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  commands.back().argv.push_back(nullptr);
  for (int run = 0; run < runs; ++run) {
    for (Command& command : commands) {
      if (!runOnce(command)) {
        std::fprintf(stderr, "cmdwrap_measure: %s failed\n", command.argv[0]);
        return 1;
      }
    }
  }
  for (const Command& command : commands) std::printf("%.3f %ld ", command.bestMs, command.peakKib);
  std::printf("\n");
  return 0;
}
