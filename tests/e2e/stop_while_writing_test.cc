// The program stopped while it writes its script: by Ctrl+C, hangup and
// the ending signals, each of which closes the output.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "harness.h"
#include "terminal_checks.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

// The first `lines` lines of a script, each with its line end.
std::string firstLines(const std::string& script, int lines) {
  std::size_t end = 0;
  for (int i = 0; i < lines; ++i) end = script.find("\r\n", end) + 2;
  return script.substr(0, end);
}

// Stops the program while it writes the script of weekly.sps: a preloaded
// library stops it once it has written `linesBefore` lines of out.sbs and
// lets it go on only when the stop has reached it. `stop` is sent while it
// is held there, so the stop comes at the same line in every run. A stop
// with the pause (`pauses`) leaves its notice on the screen, in `noticeRow`,
// until a key.
struct StoppedRun {
  int status = -1;
  std::string noticeRow;
};

StoppedRun stopWhileWriting(const TempFolder& folder, int linesBefore,
                            const std::function<void(Terminal&)>& stop, bool pauses,
                            const std::string& name = "") {
  StoppedRun run;
  RunOptions options = inFolder(folder, {"/Iweekly.sps", "/Oout.sbs"});
  options.env = pausingAt("write", "/out.sbs", linesBefore, true);
  Terminal terminal(options);
  if (!terminal.waitForStop()) {
    ADD_FAILURE() << name << ": the program did not stop after line " << linesBefore
                  << " of its script (status " << terminal.wait(1ms) << ")";
    return run;
  }
  stop(terminal);
  terminal.signal(SIGCONT);
  if (pauses) {
    EXPECT_TRUE(terminal.waitUntil([&] { return terminal.mouseMode() != 0; })) << name;
    for (int row = 0; row < 24; ++row) {
      if (terminal.rowText(row).find("cmdwrap[") != std::string::npos)
        run.noticeRow = terminal.rowText(row);
    }
    terminal.send("x");
  }
  run.status = terminal.wait();
  if (!name.empty()) expectModesRestored(terminal, name);
  return run;
}

class StopWhileWriting : public ::testing::Test {
 protected:
  void SetUp() override { folder.write("weekly.sps", fixture("weekly.sps")); }
  // The output is the start of the script, up to the line the stop came
  // after, closed with its Ctrl-Z.
  void expectClosedScript(int lines, const std::string& name) {
    EXPECT_EQ(folder.read("out.sbs"), firstLines(fixture("weekly.sbs"), lines) + "\x1a") << name;
  }
  TempFolder folder;
};

TEST_F(StopWhileWriting, CtrlCShowsThePositionOfTheLineAboutToBeWritten) {
  struct Case {
    int linesBefore;
    unsigned position;
  };
  // After the first line of the head its second line (26) is next; after
  // the first command line the next command line (28).
  for (const Case c : {Case{1, 26}, Case{3, 28}}) {
    const std::string name = "Ctrl+C after line " + std::to_string(c.linesBefore);
    const StoppedRun run = stopWhileWriting(
        folder, c.linesBefore, [](Terminal& t) { t.send("\x03"); }, true, name);
    EXPECT_EQ(run.status, 130) << name;
    EXPECT_EQ(run.noticeRow, notice + " cmdwrap[" + std::to_string(c.position) + lineWord + "]")
        << name;
    expectClosedScript(c.linesBefore, name);
  }
}

// A hangup (the terminal closed, 0 below) and every ending signal.
TEST_F(StopWhileWriting, EveryEndingClosesTheOutput) {
  std::vector<int> endings{0};
  endings.insert(endings.end(), std::begin(endingSignals), std::end(endingSignals));
  for (const int signal : endings) {
    const std::string name = signal == 0 ? "the hangup" : signalName(signal);
    const StoppedRun run = stopWhileWriting(
        folder, 3,
        [&](Terminal& t) {
          if (signal == 0)
            t.hangUp();
          else
            t.signal(signal);
        },
        false,
        // The modes of a closed terminal cannot be read.
        signal == 0 ? "" : name);
    EXPECT_EQ(run.status, 128 + (signal == 0 ? SIGHUP : signal)) << name;
    expectClosedScript(3, name);
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
