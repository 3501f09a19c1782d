// Two runs at once: a file that one run holds is in use for the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "harness.h"

namespace cmdwrap::e2e {
namespace {

TEST(ConcurrentRuns, AnOutputAnotherRunIsWritingIsInUse) {
  if (!Background::canSeeOpenFiles())
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test watches "
                    "there for the moment a run holds its output";
  TempFolder folder;
  // The largest input: long enough to stop the first run while it writes.
  const std::string line(32767, 'x');
  std::string input;
  for (int i = 0; i < 2000; ++i) input += line + "\r\n";
  folder.write("big.sps", input);
  folder.write("small.sps", "FREQ x.\r\n");
  std::unique_ptr<Background> first;
  bool stopped = false;
  for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
    ::unlink((folder / "out.sbs").c_str());
    first =
        std::make_unique<Background>(folder, std::vector<std::string>{"/Ibig.sps", "/Oout.sbs"});
    // Stop it as soon as it holds its output, and check it is still running.
    stopped = first->waitUntilOpen(folder / "out.sbs") && first->stop();
  }
  ASSERT_TRUE(stopped) << "the first run ended before it could be stopped while writing";

  RunOptions options;
  options.cwd = folder.path();
  options.args = {"/Ismall.sps", "/Oout.sbs"};
  const RunResult second = run(options);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(firstLine(second.err), reportLine(21, 75)) << second.err;
  EXPECT_NE(second.err.find("out.sbs: in use by another program"), std::string::npos) << second.err;
  // Reading it while it is written is refused as well.
  options.args = {"/Iout.sbs", "/Oother.sbs"};
  const RunResult reader = run(options);
  EXPECT_EQ(firstLine(reader.err), reportLine(90, 75)) << reader.err;
  EXPECT_FALSE(folder.exists("other.sbs"));

  first->resume();
  EXPECT_EQ(first->wait(std::chrono::seconds(20)), 0);
  const std::string script = folder.read("out.sbs");
  EXPECT_EQ(script.size(), 18 + 2 + 24 + 2 + 2000 * (line.size() + 38) + 45 + 2 + 7 + 2 + 1u);
  EXPECT_EQ(script.substr(0, 20), "Sub macrocompile()\r\n");
  EXPECT_EQ(script.back(), '\x1a');

  // Once it is done the file is free again.
  options.args = {"/Ismall.sps", "/Oout.sbs"};
  EXPECT_EQ(run(options).status, 0);
}

}  // namespace
}  // namespace cmdwrap::e2e
