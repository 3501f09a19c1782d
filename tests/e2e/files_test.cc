// The built program on real files, tried as a hostile user would: the old
// output is never lost to a run that cannot write its script, no link to
// anything but a regular file is replaced (nothing in /dev), names that
// several files match apart from case are refused, an answer the system
// could not give is never "no", an input that changes while it is read is
// reported, a failed close is a failure, and flock locks are seen.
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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "harness.h"

extern char** environ;

namespace cmdwrap::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The entries of a folder that are none of `expected`: a temporary file
// left behind, say.
std::vector<std::string> strayEntries(const TempFolder& folder,
                                      const std::vector<std::string>& expected) {
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
  }
  return stray;
}

RunResult cmdwrapIn(const TempFolder& folder, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = folder.path();
  options.args = args;
  return run(options);
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("in.sps", fixture("weekly.sps"));
    folder.write("old.sbs", "old");
  }
  void expectRefused(const RunResult& result, unsigned position, int number,
                     const std::string& what) {
    EXPECT_EQ(result.status, 1) << what << "\n" << result.err;
    EXPECT_EQ(firstLine(result.err), reportLine(position, number)) << what << "\n" << result.err;
  }
  TempFolder folder;
};

TEST_F(Files, ALinkIsReplacedOnlyWhenItLeadsToARegularFileOrNowhere) {
  fs::create_directory(folder / "dir");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder / "sock";
  const bool haveSocket = socketPath.size() < sizeof address.sun_path;
  if (haveSocket) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  folder.write("target.txt", "keep");
  struct Case {
    std::string link;
    std::string target;
    bool replaced;
  };
  std::vector<Case> cases = {
      {"tofolder.sbs", "dir", false},
      {"tofifo.sbs", "fifo", false},
      {"tofile.sbs", "target.txt", true},
      {"dangling.sbs", "nowhere.txt", true},
  };
  // Links into /proc, where there is one (a chroot may have none).
  if (fs::exists("/proc/self/status")) {
    cases.push_back({"toproc.sbs", "/proc/self/status", false});
    cases.push_back({"tostdout.sbs", "/proc/self/fd/1", false});
    cases.push_back({"tostdin.sbs", "/proc/self/fd/0", false});
    cases.push_back({"throughlink.sbs", "tostdout.sbs", false});
  }
  if (haveSocket) cases.push_back({"tosocket.sbs", "sock", false});
  for (const Case& c : cases) ::symlink(c.target.c_str(), (folder / c.link).c_str());
  for (const Case& c : cases) {
    const RunResult result = cmdwrapIn(folder, {"/Iin.sps", "/O" + c.link});
    if (c.replaced) {
      EXPECT_EQ(result.status, 0) << c.link << "\n" << result.err;
      EXPECT_EQ(fs::symlink_status(folder / c.link).type(), fs::file_type::regular) << c.link;
      EXPECT_EQ(folder.read(c.link), fixture("weekly.sbs"));
    } else {
      expectRefused(result, 21, 63, c.link);
      EXPECT_EQ(fs::read_symlink(folder / c.link), c.target) << c.link;
    }
  }
  EXPECT_EQ(folder.read("target.txt"), "keep");
  EXPECT_FALSE(folder.exists("nowhere.txt"));
  EXPECT_EQ(fs::status(folder / "fifo").type(), fs::file_type::fifo);
  ::close(sock);
}

// /dev/stdin, /dev/stdout and /dev/stderr are links into /proc: as the output
// they are refused, also to root, and stay links. Tried in a /dev of the
// test's own: a tmpfs mounted over /dev in a private mount namespace (as
// root, or as the root of a user namespace), which the machine's /dev never
// sees.
TEST_F(Files, TheLinksOfDevAreNeverReplaced) {
  if (::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "unshare is not installed (package util-linux), and the test makes a /dev "
                    "of its own with it";
  if (!fs::exists("/proc/self/fd"))
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container), and the links the "
                    "test follows lead into it";
  const std::string script =
      "mount -t tmpfs tmpfs /dev || exit 99\n"
      "ln -s /proc/self/fd/0 /dev/stdin && ln -s /proc/self/fd/1 /dev/stdout &&"
      " ln -s /proc/self/fd/2 /dev/stderr || exit 98\n"
      "cd \"$0\" || exit 97\n"
      "for name in stdin stdout stderr; do\n"
      "  \"$1\" /Iin.sps /O/dev/$name </dev/stdin >$name.out 2>$name.err\n"
      "  echo \"$name $? $(readlink /dev/$name)\"\n"
      "done\n"
      // Standard output a regular file: the link still leads into /proc.
      "\"$1\" /Iin.sps /O/dev/stdout >file.out 2>file.err\n"
      "echo \"file $? $(readlink /dev/stdout)\"\n";
  std::optional<RunResult> result;
  std::string why;
  for (const std::vector<std::string>& unshare :
       {std::vector<std::string>{"-m", "--propagation", "private"},
        std::vector<std::string>{"-r", "-m", "--propagation", "private"}}) {
    RunOptions options;
    options.program = "/usr/bin/unshare";
    options.args = unshare;
    for (const std::string& arg :
         {std::string("sh"), std::string("-c"), script, folder.path(), binary()}) {
      options.args.push_back(arg);
    }
    RunResult tried = run(options);
    if (tried.status != 99 && tried.status != 1) {
      result = tried;
      break;
    }
    why = firstLine(tried.err);
  }
  if (!result) {
    GTEST_SKIP() << "no private mount namespace here (a chroot or a container without "
                    "CAP_SYS_ADMIN), so the test cannot make a /dev of its own\n"
                 << why;
  }
  ASSERT_EQ(result->status, 0) << result->out << result->err;
  EXPECT_EQ(result->out,
            "stdin 1 /proc/self/fd/0\nstdout 1 /proc/self/fd/1\nstderr 1 /proc/self/fd/2\n"
            "file 1 /proc/self/fd/1\n");
  for (const std::string name : {"stdin", "stdout", "stderr", "file"}) {
    EXPECT_EQ(firstLine(folder.read(name + ".err")), reportLine(21, 63)) << name;
  }
  EXPECT_NE(folder.read("file.err").find("/dev/stdout: is a symbolic link into /proc"),
            std::string::npos)
      << folder.read("file.err");
}

TEST_F(Files, NamesThatSeveralFilesMatchApartFromCaseAreRefused) {
  struct Case {
    std::string what;
    std::vector<std::string> files;  // made with their name as content
    std::vector<std::string> folders;
    std::vector<std::string> args;
    unsigned position;
    std::string names;  // the entries the reason names
  };
  const Case cases[] = {
      {"two outputs", {"OUT.SBS", "Out.sbs"}, {}, {"/Iin.sps", "/Oout.sbs"}, 21, "OUT.SBS Out.sbs"},
      {"an output and a folder",
       {"OUT.SBS"},
       {"Out.sbs"},
       {"/Iin.sps", "/Oout.sbs"},
       21,
       "OUT.SBS Out.sbs"},
      {"the exact spelling among them",
       {"out.sbs", "OUT.SBS"},
       {},
       {"/Iin.sps", "/Oout.sbs"},
       21,
       "OUT.SBS out.sbs"},
      {"a folder of the output", {}, {"Sub", "SUB"}, {"/Iin.sps", "/Osub/x.sbs"}, 21, "SUB Sub"},
      {"two inputs",
       {"Data.sps", "DATA.SPS"},
       {},
       {"/IData.sps", "/Oold.sbs"},
       90,
       "DATA.SPS Data.sps"},
      {"a folder of the input", {}, {"Sub", "SUB"}, {"/Isub/in.sps", "/Oold.sbs"}, 90, "SUB Sub"},
  };
  for (const Case& c : cases) {
    TempFolder here;
    here.write("in.sps", fixture("weekly.sps"));
    here.write("old.sbs", "old");
    for (const std::string& name : c.folders) fs::create_directory(here / name);
    for (const std::string& name : c.files) here.write(name, name);
    const RunResult result = cmdwrapIn(here, c.args);
    expectRefused(result, c.position, 55, c.what);
    EXPECT_NE(reasonLine(result.err).find("apart from case: " + c.names), std::string::npos)
        << c.what << ": " << result.err;
    for (const std::string& name : c.files) EXPECT_EQ(here.read(name), name) << c.what;
    EXPECT_EQ(here.read("old.sbs"), "old") << c.what;
    std::vector<std::string> expected = {"in.sps", "old.sbs"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    expected.insert(expected.end(), c.folders.begin(), c.folders.end());
    EXPECT_EQ(strayEntries(here, expected), std::vector<std::string>{}) << c.what;
  }
  // One match works, and keeps its own spelling.
  folder.write("Out.SBS", "old");
  const RunResult result = cmdwrapIn(folder, {"/IIN.SPS", "/OOUT.sbs"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.read("Out.SBS"), fixture("weekly.sbs"));
  EXPECT_EQ(strayEntries(folder, {"in.sps", "old.sbs", "Out.SBS"}), std::vector<std::string>{});
}

// Every limit on open files: the run either writes its script or fails
// with the old output as it was. Where the program runs out of files
// before it can tell whether the old output is in use, it says so.
TEST_F(Files, TooFewFileDescriptorsNeverCostTheOldOutput) {
  const std::string script = fixture("weekly.sbs");
  bool sawUnknownLock = false;
  bool sawSuccess = false;
  bool sanitizerFailed = false;
  for (int limit = 3; limit <= 16; ++limit) {
    folder.write("old.sbs", "old");
    RunOptions options;
    options.cwd = folder.path();
    options.program = "/bin/sh";
    options.args = {"-c", "ulimit -n $0 && exec \"$1\" /Iin.sps /Oold.sbs", std::to_string(limit),
                    binary()};
    const RunResult result = run(options);
    const std::string what = "ulimit -n " + std::to_string(limit) + ": " + result.err;
    // Too few for the system to start the program at all, or, in a build
    // with the sanitizers, for their runtime, which needs a pipe to check
    // memory ("memory cannot be printed").
    if (result.err.find("error while loading shared libraries") != std::string::npos) continue;
    if (result.err.find("memory cannot be printed") != std::string::npos) {
      sanitizerFailed = true;
      continue;
    }
    if (result.status == 0) {
      sawSuccess = true;
      EXPECT_EQ(folder.read("old.sbs"), script) << what;
    } else {
      EXPECT_EQ(result.status, 1) << what;
      EXPECT_EQ(folder.read("old.sbs"), "old") << what;
      sawUnknownLock =
          sawUnknownLock || (firstLine(result.err) == reportLine(21, 75) &&
                             reasonLine(result.err) ==
                                 "old.sbs: cannot tell whether another program uses it: Too many "
                                 "open files");
    }
    EXPECT_EQ(strayEntries(folder, {"in.sps", "old.sbs"}), std::vector<std::string>{}) << what;
  }
  EXPECT_TRUE(sawSuccess);
  EXPECT_TRUE(sawUnknownLock || sanitizerFailed)
      << "no limit left the lock check without a file descriptor";
}

TEST_F(Files, AFileAnotherProgramHoldsWithFlockIsInUse) {
  for (const int kind : {LOCK_SH, LOCK_EX}) {
    const int fd = ::open((folder / "old.sbs").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, kind), 0);
    expectRefused(cmdwrapIn(folder, {"/Iin.sps", "/Oold.sbs"}), 21, 75,
                  kind == LOCK_SH ? "old output, shared" : "old output, exclusive");
    EXPECT_EQ(folder.read("old.sbs"), "old");
    ::close(fd);
  }
  // An input others read is read too; one held exclusively is being written.
  const int fd = ::open((folder / "in.sps").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  EXPECT_EQ(cmdwrapIn(folder, {"/Iin.sps", "/Oout.sbs"}).status, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  expectRefused(cmdwrapIn(folder, {"/Iin.sps", "/Oold.sbs"}), 90, 75, "input, exclusive");
  ::close(fd);
  EXPECT_EQ(folder.read("old.sbs"), "old");
  EXPECT_EQ(strayEntries(folder, {"in.sps", "old.sbs", "out.sbs"}), std::vector<std::string>{});
}

// Sets the last write of `path` (a link itself, not its target) two
// minutes back.
void makeStale(const std::string& path) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - 120, 0}, {now.tv_sec - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Temporary files that killed runs left behind are removed by the next run
// in their folder; anything a run may still write, a file with content (a
// whole script a failed run names), or what is not a file of this user's,
// stays.
TEST_F(Files, LeftoversNoRunHoldsAreRemovedAndNothingElse) {
  const std::string stale = ".cmdwrap-aaaaaaaaaaaaaaaa.tmp", older = ".cmdwrap-4242-0.tmp",
                    fresh = ".cmdwrap-bbbbbbbbbbbbbbbb.tmp",
                    flocked = ".cmdwrap-cccccccccccccccc.tmp",
                    fcntlLocked = ".cmdwrap-dddddddddddddddd.tmp",
                    theirs = ".cmdwrap-eeeeeeeeeeeeeeee.tmp",
                    link = ".cmdwrap-ffffffffffffffff.tmp", fifo = ".cmdwrap-gggggggggggggggg.tmp",
                    whole = ".cmdwrap-hhhhhhhhhhhhhhhh.tmp", other = "notes.tmp";
  // A kill before the rename leaves an empty file.
  for (const std::string& name : {stale, older, theirs}) folder.write(name, "");
  for (const std::string& name : {fresh, flocked, fcntlLocked, other}) {
    folder.write(name, "left");
  }
  // What a run on a file system without rename names in its report as the
  // whole script, which it could not put in place.
  folder.write(whole, "Sub macrocompile()\r\nEnd Sub\r\n\x1a");
  folder.write("target", "target");
  ASSERT_EQ(::symlink("target", (folder / link).c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / fifo).c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((folder / theirs).c_str(), 65534, 65534), 0);
  }
  for (const std::string& name :
       {stale, older, flocked, fcntlLocked, theirs, link, fifo, whole, other}) {
    makeStale(folder / name);
  }
  // Runs that still write theirs hold locks of either kind.
  const int flockFd = ::open((folder / flocked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(flockFd, LOCK_EX), 0);
  const int fcntlFd = ::open((folder / fcntlLocked).c_str(), O_RDWR | O_CLOEXEC);
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fcntlFd, F_OFD_SETLK, &region), 0);

  const RunResult result = cmdwrapIn(folder, {"/Iin.sps", "/Oold.sbs"});
  ::close(flockFd);
  ::close(fcntlFd);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(folder.exists(stale));
  EXPECT_FALSE(folder.exists(older));
  for (const std::string& name : {fresh, flocked, fcntlLocked, other}) {
    EXPECT_EQ(folder.read(name), "left") << name;
  }
  // Not root, the test could not give it to another user: it is this one's.
  EXPECT_EQ(folder.exists(theirs), root);
  EXPECT_EQ(folder.read(whole), "Sub macrocompile()\r\nEnd Sub\r\n\x1a");
  EXPECT_EQ(fs::read_symlink(folder / link), "target");
  EXPECT_TRUE(fs::is_fifo(folder / fifo));
  EXPECT_EQ(folder.read("target"), "target");
  EXPECT_EQ(folder.read("old.sbs"), fixture("weekly.sbs"));
  if (!root) {
    std::cout << "[ NOTE ] not root: no file of another user's could be made, so that case "
                 "was not tried\n";
  }
}

// close() fails as NFS and FUSE file systems report a failed upload there:
// a library put before the C library's makes it fail for the output.
TEST_F(Files, AFailedCloseIsAFailure) {
  if (!fs::exists("/proc/self/fd"))
    GTEST_SKIP() << "no /proc here (mount it in the chroot or container): the test "
                    "looks there for which file the program closed";
  struct Case {
    int error;
    int number;
    std::string says;
  };
  for (const Case& c :
       {Case{5, 57, "Input/output error"}, Case{28, 67, "No space left on device"}}) {
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Iin.sps", "/Oold.sbs"};
    options.env = preloading(CMDWRAP_CLOSE_FAILURE);
    options.env.push_back("CMDWRAP_FAILING_CLOSE=/old.sbs");
    options.env.push_back("CMDWRAP_CLOSE_ERROR=" + std::to_string(c.error));
    const RunResult result = run(options);
    expectRefused(result, 28, c.number, c.says);
    EXPECT_EQ(reasonLine(result.err),
              "old.sbs: " + c.says + ": the file system did not confirm that it stored the script");
    // What the program wrote; the file system may have kept less.
    EXPECT_EQ(folder.read("old.sbs"), fixture("weekly.sbs"));
    EXPECT_EQ(strayEntries(folder, {"in.sps", "old.sbs"}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
