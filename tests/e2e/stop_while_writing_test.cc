// The program stopped while it writes the script of a large input: by
// Ctrl+C, hangup and the ending signals, each of which closes the output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "harness.h"
#include "support/script_text.h"
#include "terminal_checks.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

// Stops the program while it writes the script of a large input, once the
// output file has started to grow. Returns false when the program was done
// before the stop could be sent (the caller tries again).
bool stopWhileWriting(const TempFolder& folder, const std::function<void(Terminal&)>& stop,
                      int& status, std::string& noticeRow, const std::string& name = "") {
  std::filesystem::remove(folder / "out.sbs");
  Terminal terminal(inFolder(folder, {"/Ilarge.sps", "/Oout.sbs"}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  struct stat info;
  while (::stat((folder / "out.sbs").c_str(), &info) != 0 || info.st_size == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  stop(terminal);
  if (terminal.wait(300ms) == 0) return false;  // it had finished already
  if (!terminal.exited()) {
    // Stopped with the pause: its notice is on the screen.
    EXPECT_TRUE(terminal.waitUntil([&] { return terminal.mouseMode() != 0; }));
    for (int row = 0; row < 24; ++row) {
      if (terminal.rowText(row).find("cmdwrap[") != std::string::npos)
        noticeRow = terminal.rowText(row);
    }
    terminal.send("x");
  }
  status = terminal.wait();
  if (!name.empty()) expectModesRestored(terminal, name);
  return true;
}

class StopWhileWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string line(32000, 'q');
    std::string text;
    for (int i = 0; i < 2000; ++i) text += line + "\r\n";
    folder.write("large.sps", text);
  }
  // The output is the start of the script, cut after a whole line, and
  // closed with its Ctrl-Z.
  void expectClosedScript(const std::string& name = "") {
    const std::string written = folder.read("out.sbs");
    ASSERT_GE(written.size(), 3u) << name;
    EXPECT_EQ(written.substr(written.size() - 3), "\r\n\x1a") << name;
    // A stop that comes early may leave less than the script's head.
    const std::string lines = written.substr(0, written.size() - 1);
    const std::size_t common = std::min(lines.size(), testing::scriptHead.size());
    EXPECT_EQ(lines.substr(0, common), testing::scriptHead.substr(0, common))
        << name << ": " << written.substr(0, 80);
  }
  TempFolder folder;
};

TEST_F(StopWhileWriting, CtrlCShowsThePositionOfTheLineAboutToBeWritten) {
  int status = -1;
  std::string notice;
  bool stopped = false;
  for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
    stopped = stopWhileWriting(
        folder, [](Terminal& t) { t.send("\x03"); }, status, notice);
  }
  if (!stopped)
    GTEST_SKIP() << "the program wrote its whole script before the stop could reach it, "
                    "in every try: this machine is too fast for the test";
  EXPECT_EQ(status, 130);
  EXPECT_EQ(notice,
            "\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f cmdwrap[28" +
                lineWord + "]");
  expectClosedScript();
}

// A hangup (the terminal closed, 0 below) and every ending signal.
TEST_F(StopWhileWriting, EveryEndingClosesTheOutput) {
  std::vector<int> endings{0};
  endings.insert(endings.end(), std::begin(endingSignals), std::end(endingSignals));
  for (const int signal : endings) {
    // The modes of a closed terminal cannot be read.
    const std::string name = signal == 0 ? "" : signalName(signal);
    int status = -1;
    std::string notice;
    bool stopped = false;
    for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
      stopped = stopWhileWriting(
          folder,
          [&](Terminal& t) {
            if (signal == 0)
              t.hangUp();
            else
              t.signal(signal);
          },
          status, notice, name);
    }
    if (!stopped)
      GTEST_SKIP() << "the program wrote its whole script before the stop could reach it, "
                      "in every try: this machine is too fast for the test";
    EXPECT_EQ(status, 128 + (signal == 0 ? SIGHUP : signal)) << name;
    expectClosedScript(signal == 0 ? "the hangup" : name);
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
