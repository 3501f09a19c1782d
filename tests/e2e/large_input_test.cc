// Large and hostile inputs: long runs of NUL bytes (sparse files, which cost
// no disk), stops in the middle of them, an input that another program
// cuts while cmdwrap reads it or writes its script, and one that grows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "harness.h"
#include "support/script_text.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

// Makes `name` a file of `size` bytes, NUL bytes but for `pieces` written at
// their offsets; false when the file system cannot hold it sparse.
bool makeSparse(const TempFolder& folder, const std::string& name, std::uint64_t size,
                const std::vector<std::pair<std::uint64_t, std::string>>& pieces = {}) {
  const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [offset, bytes] : pieces) {
    made = made && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
  }
  struct stat info;
  made = made && ::fstat(fd, &info) == 0 &&
         static_cast<std::uint64_t>(info.st_blocks) * 512 < size / 2;
  ::close(fd);
  return made;
}

// Whether the temporary folder holds sparse files, which these tests use to
// make inputs of gigabytes without the disk for them.
bool sparseFilesWork(const TempFolder& folder) {
  const bool work = makeSparse(folder, "probe", std::uint64_t{1} << 30);
  ::unlink((folder / "probe").c_str());
  return work;
}

// Makes a pipe with room for the lines with the names of in.sps and out.sbs
// and not for the count line as well: cmdwrap, writing its output there,
// waits at its count line, its input open, until the pipe is read.
bool pipeWithRoomForTheNames(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  if (capacity <= 0) return false;
  const std::string names = "I:in.sps\nO:out.sbs\n";
  const std::string filler(static_cast<std::size_t>(capacity) - names.size() - 8, '.');
  return ::write(ends[1], filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
}

// Reads the pipe `fd` to its end, into `out`, and closes it; false when it
// gives nothing for 60 s.
bool readToEnd(int fd, std::string& out) {
  char buffer[4096];
  bool ended = false;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) break;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      ended = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ended;
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// 行をscripts 形式にしています！, the end of the count line.
const std::string countWord =
    "\xe8\xa1\x8c\xe3\x82\x92scripts \xe5\xbd\xa2\xe5\xbc\x8f\xe3\x81\xab\xe3\x81\x97"
    "\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99\xef\xbc\x81";

TEST(LargeInput, NulBytesAreDroppedHoweverManyThereAre) {
  TempFolder folder;
  if (!sparseFilesWork(folder))
    GTEST_SKIP() << "the temporary folder's file system has no sparse files, and this test "
                    "needs files of many gigabytes that take no room";
  struct Case {
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // More NUL bytes than the largest file of lines holds: one empty line.
      {64 * mib, {}, {""}},
      // Fewer: a file read as it is, with a line that had them removed.
      {60 * mib, {{0, "FREQ \"x\".\r\n"}, {60 * mib - 8, "EXECUTE."}}, {"FREQ \"x\".", "EXECUTE."}},
      // Many more, with lines on either side.
      {512 * mib, {{0, "A\r\n"}, {256 * mib, "B"}, {512 * mib - 3, "C\r\n"}}, {"A", "BC"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(makeSparse(folder, "nul.sps", c.size, c.pieces));
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Inul.sps", "/Onul.sbs"};
    const RunResult result = run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(" " + std::to_string(c.lines.size()) + "  " + countWord),
              std::string::npos)
        << result.out;
    EXPECT_EQ(testing::linesOfScript(folder.read("nul.sbs")), c.lines) << c.size;
    ::unlink((folder / "nul.sbs").c_str());
  }
}

TEST(LargeInput, AStopIsTakenInTheMiddleOfARunOfNulBytes) {
  struct Case {
    int signal;
    int status;
  };
  if (!Background::canSeeOpenFiles())
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test watches "
                    "there for the moment the program has its input open";
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGINT, 130}, Case{SIGHUP, 129}}) {
    TempFolder folder;
    if (!sparseFilesWork(folder))
      GTEST_SKIP() << "the temporary folder's file system has no sparse files, and this test "
                      "needs files of many gigabytes that take no room";
    // 64 GiB: minutes of reading, were the stop not taken.
    ASSERT_TRUE(makeSparse(folder, "big.sps", 64 * gib, {{0, "FREQ x.\r\n"}}));
    Background cmdwrap(folder, {"/Ibig.sps", "/Obig.sbs"});
    // Well inside the run of NUL bytes: past the first block the program reads.
    ASSERT_TRUE(cmdwrap.waitUntilReadPast(folder / "big.sps", 16 * mib)) << cmdwrap.err();
    ::kill(cmdwrap.pid(), c.signal);
    // A disk kept busy by others may hold a read for seconds, and the stop is
    // taken between reads.
    const std::optional<int> status = cmdwrap.wait(60s);
    ASSERT_TRUE(status.has_value())
        << "still reading 60 s after signal " << c.signal << " (" << cmdwrap.state() << ")";
    EXPECT_EQ(*status, c.status);
    EXPECT_FALSE(folder.exists("big.sbs"));
    if (c.signal == SIGINT) {
      // Headless, the Ctrl+C notice names the step it stopped in.
      EXPECT_NE(cmdwrap.out().find("cmdwrap[94\xe8\xa1\x8c]"), std::string::npos) << cmdwrap.out();
    }
  }
}

// A signal ignored by the program that starts cmdwrap (nohup ignores
// SIGHUP; a shell without job control ignores SIGINT and SIGQUIT for a job
// it starts with "&") stays ignored: the run goes on and writes its script.
// The output goes to a pipe kept so full that cmdwrap waits at its count
// line, with its input open, until the signal has been sent.
TEST(LargeInput, ASignalIgnoredWhenTheRunStartedStaysIgnored) {
  if (!Background::canSeeOpenFiles())
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test watches "
                    "there for the moment the program has its input open";
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempFolder folder;
    folder.write("in.sps", "FREQ x.\r\n");
    folder.write("out.sbs", "old");
    int ends[2];
    ASSERT_TRUE(pipeWithRoomForTheNames(ends));
    // Ignored here, so ignored in the child from its start.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, &previous);
    std::optional<Background> cmdwrap;
    cmdwrap.emplace(folder, std::vector<std::string>{"/Iin.sps", "/Oout.sbs"}, ends[1]);
    ::sigaction(signal, &previous, nullptr);
    ::close(ends[1]);
    ASSERT_TRUE(cmdwrap->waitUntilOpen(folder / "in.sps")) << cmdwrap->err();
    ::kill(cmdwrap->pid(), signal);

    std::string out;
    ASSERT_TRUE(readToEnd(ends[0], out)) << "no output within 60 s";
    EXPECT_EQ(cmdwrap->wait(60s), 0) << cmdwrap->err();
    EXPECT_NE(out.find(countWord), std::string::npos) << out;
    EXPECT_EQ(folder.read("out.sbs"), testing::scriptWith({"FREQ x."}) + "\x1a");
  }
}

// Stops cmdwrap while it reads in.sps, before it counts the lines, cuts the
// file to 40,000 bytes and lets it go on: the read fails, and nothing is
// written. The program stops itself once its `call` of in.sps has returned:
// the first read of a file read through a buffer (`tail` NUL bytes after
// the lines make it one), the mapping of one that is mapped.
void cutWhileReading(std::uint64_t tail, const std::string& call) {
  TempFolder folder;
  // 2000 lines, the last one followed by the NUL bytes.
  std::string lines;
  for (int i = 1; i < 2000; ++i) lines += "FREQUENCIES VARIABLES=x" + std::to_string(i) + ".\r\n";
  lines += "EXECUTE.";
  ASSERT_TRUE(makeSparse(folder, "in.sps", lines.size() + tail, {{0, lines}}));
  Background cmdwrap(folder, {"/Iin.sps", "/Oout.sbs"}, -1, pausingAt(call, "/in.sps"));
  ASSERT_TRUE(cmdwrap.waitForStop())
      << "it did not stop after its " << call << " of in.sps: " << cmdwrap.err();
  ASSERT_EQ(::truncate((folder / "in.sps").c_str(), 40000), 0);
  cmdwrap.resume();
  const std::optional<int> status = cmdwrap.wait(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1) << cmdwrap.err();
  EXPECT_EQ(firstLine(cmdwrap.err()), reportLine(94, 62)) << cmdwrap.err();
  EXPECT_NE(cmdwrap.err().find("in.sps: input past end of file"), std::string::npos)
      << cmdwrap.err();
  EXPECT_EQ(cmdwrap.out().find(countWord), std::string::npos);
  EXPECT_FALSE(folder.exists("out.sbs"));
}

TEST(LargeInput, AnInputCutWhileItIsReadIsAReadFailure) {
  if (!Background::canSeeOpenFiles())
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test watches "
                    "there for the moment the program has its input open";
  {
    TempFolder folder;
    if (!sparseFilesWork(folder))
      GTEST_SKIP() << "the temporary folder's file system has no sparse files, and this test "
                      "needs files of many gigabytes that take no room";
  }
  // Read through a buffer: 8 GiB, most of them NUL bytes.
  cutWhileReading(8 * gib, "read");
  // Mapped: the largest file of lines.
  cutWhileReading(60 * mib, "mmap");
}

TEST(LargeInput, AnInputCutWhileItsScriptIsWrittenIsAReadFailure) {
  TempFolder folder;
  const std::string line(32767, 'x');
  std::string input;
  for (int i = 0; i < 2000; ++i) input += line + "\r\n";
  bool cut = false;
  for (int attempt = 0; attempt < 10 && !cut; ++attempt) {
    folder.write("big.sps", input);
    ::unlink((folder / "out.sbs").c_str());
    Background cmdwrap(folder, {"/Ibig.sps", "/Oout.sbs"});
    // Stopped once its output has its first lines, then the input is cut.
    struct stat info {};
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((::stat((folder / "out.sbs").c_str(), &info) != 0 || info.st_size < 100000) &&
           std::chrono::steady_clock::now() < deadline && !cmdwrap.wait(0ms)) {
      std::this_thread::sleep_for(20us);
    }
    if (!cmdwrap.stop()) continue;
    ASSERT_EQ(::truncate((folder / "big.sps").c_str(), 40000), 0);
    cmdwrap.resume();
    const std::optional<int> status = cmdwrap.wait(60s);
    ASSERT_TRUE(status.has_value());
    if (*status == 0) continue;  // it had written its last command line
    EXPECT_EQ(*status, 1) << "not a report but signal " << *status - 128;
    EXPECT_EQ(firstLine(cmdwrap.err()), reportLine(94, 62)) << cmdwrap.err();
    // The script has its whole lines so far, each made of a whole line of
    // the input as it was, and its closing Ctrl-Z.
    const std::string script = folder.read("out.sbs");
    ASSERT_GT(script.size(), testing::scriptHead.size());
    EXPECT_EQ(script.substr(0, testing::scriptHead.size()), testing::scriptHead);
    EXPECT_EQ(script.substr(script.size() - 3), "\r\n\x1a");
    const std::string command = testing::commandPrefix + line + testing::commandSuffix + "\r\n";
    const std::string body =
        script.substr(testing::scriptHead.size(), script.size() - 1 - testing::scriptHead.size());
    ASSERT_EQ(body.size() % command.size(), 0u);
    EXPECT_LT(body.size() / command.size(), 2000u);
    for (std::size_t at = 0; at < body.size(); at += command.size()) {
      ASSERT_EQ(body.compare(at, command.size(), command), 0) << "command line at " << at;
    }
    cut = true;
  }
  EXPECT_TRUE(cut) << "every run had written its script before it could be stopped";
}

// A log being appended to while cmdwrap converts it: the script is that of
// the bytes the input had when it was opened, and the input is never taken
// for one another program cut (a report, if the program gives one, says it
// grew). The output goes to a pipe kept so full that cmdwrap stops at its
// count line, after it has taken the input's size and before it writes its
// script: the input grows there, and the pipe is then read.
TEST(LargeInput, AnInputThatGrowsGivesTheScriptOfItsSizeWhenOpened) {
  if (!Background::canSeeOpenFiles())
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test watches "
                    "there for the moment the program has its input open";
  const std::string lines = "FREQUENCIES VARIABLES=x.\r\nEXECUTE.\r\n";
  const struct {
    const char* what;
    std::uint64_t size;
    std::vector<std::string> expected;
  } cases[] = {
      {"mapped", lines.size(), {"FREQUENCIES VARIABLES=x.", "EXECUTE."}},
      // Past the largest mapped file; its NUL bytes make an empty last line.
      {"read", 70 * mib, {"FREQUENCIES VARIABLES=x.", "EXECUTE.", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (!makeSparse(folder, "in.sps", c.size, {{0, lines}}) && c.size > lines.size()) {
      GTEST_SKIP() << "the temporary folder's file system has no sparse files, and this test "
                      "needs a file larger than the program maps that takes no room";
    }
    int ends[2];
    ASSERT_TRUE(pipeWithRoomForTheNames(ends));
    std::optional<Background> cmdwrap;
    cmdwrap.emplace(folder, std::vector<std::string>{"/Iin.sps", "/Oout.sbs"}, ends[1]);
    ::close(ends[1]);
    ASSERT_TRUE(cmdwrap->waitUntilOpen(folder / "in.sps")) << cmdwrap->err();

    const int log = ::open((folder / "in.sps").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(log, 0);
    const std::string more = "DESCRIPTIVES y.\r\n";
    ASSERT_EQ(::write(log, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(log);

    // Reads the pipe to its end, when cmdwrap is done.
    std::string out;
    ASSERT_TRUE(readToEnd(ends[0], out)) << "no output within 60 s";
    const std::optional<int> status = cmdwrap->wait(60s);
    ASSERT_TRUE(status.has_value());
    const std::string err = cmdwrap->err();
    EXPECT_EQ(err.find("shorter"), std::string::npos) << err;
    EXPECT_EQ(err.find("past end"), std::string::npos) << err;
    if (*status != 0) {
      EXPECT_EQ(*status, 1) << err;
      EXPECT_EQ(firstLine(err), reportLine(94, 62)) << err;
      EXPECT_NE(err.find("grew"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_NE(out.find(countWord), std::string::npos) << out;
    EXPECT_EQ(folder.read("out.sbs"), testing::scriptWith(c.expected) + "\x1a");
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
