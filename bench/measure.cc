// Times two commands against each other in pairs: each pair runs A, then B
// (the next pair B, then A, so that neither always runs on a cache the other
// warmed), deleting each one's output file before its run. Prints one line:
//   bestA_ms peakA_kib bestB_ms peakB_kib median_ratio low_ratio high_ratio
// where the ratios are A's wall time over B's within each pair: their median,
// and the lowest and highest. The best times are the least of all runs; the
// peak memory is the largest. Pairs are what count: a change in the
// machine's load touches both runs of a pair alike, where the best of many
// runs flatters both sides.
//   cmdwrap_measure PAIRS OUTPUT_A COMMAND_A... --- OUTPUT_B COMMAND_B...
// With only one command it times that one: "best_ms peak_kib".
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

// One run of `command`: its wall time in milliseconds, or a negative number
// when it could not be started or failed.
double runOnce(Command& command) {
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
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  command.bestMs = std::min(command.bestMs, took.count());
  command.peakKib = std::max(command.peakKib, static_cast<long>(usage.ru_maxrss));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return took.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Command> commands(1);
  if (argc < 4) return 2;
  const int pairs = std::atoi(argv[1]);
  if (pairs < 1) return 2;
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
  if (commands.size() > 2) return 2;

  std::vector<double> ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    double ms[2] = {1, 1};
    for (std::size_t k = 0; k < commands.size(); ++k) {
      // Odd pairs run the second command first.
      const std::size_t which = pair % 2 == 1 && commands.size() == 2 ? 1 - k : k;
      ms[which] = runOnce(commands[which]);
      if (ms[which] < 0) {
        std::fprintf(stderr, "cmdwrap_measure: %s failed\n", commands[which].argv[0]);
        return 1;
      }
    }
    ratios.push_back(ms[0] / ms[1]);
  }
  for (const Command& command : commands) std::printf("%.3f %ld ", command.bestMs, command.peakKib);
  if (commands.size() == 2) {
    std::printf("%.3f %.3f %.3f", median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
  std::printf("\n");
  return 0;
}
