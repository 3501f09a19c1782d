// The replace protocol at the moments no file system makes on demand, made
// by a library preloaded into cmdwrap (file_faults.cc): a signal right
// after the new file was made or just before the rename, a disk without
// room for the script, a file size limit below its size.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "support/script_text.h"

namespace cmdwrap::e2e {
namespace {

namespace fs = std::filesystem;

// The entries of the folder, sorted.
std::vector<std::string> entries(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ReplaceProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("in.sps", "FREQ x.\r\n");
    folder.write("old.sbs", "old");
  }
  RunResult cmdwrapWith(std::vector<std::string> env, const std::string& output = "old.sbs") {
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Iin.sps", "/O" + output};
    for (std::string& entry : preloading(CMDWRAP_FILE_FAULTS)) env.push_back(std::move(entry));
    options.env = std::move(env);
    return run(options);
  }
  // The old output as it was, and nothing else left in the folder.
  void expectOldOutputAsItWas(const std::string& what) {
    EXPECT_EQ(folder.read("old.sbs"), "old") << what;
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"in.sps", "old.sbs"})) << what;
  }
  TempFolder folder;
};

// "中断しました cmdwrap[P行]": the notice of a Ctrl+C stop at position P.
std::string stopNotice(unsigned position) {
  return "\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f cmdwrap[" +
         std::to_string(position) + "\xe8\xa1\x8c]";
}

// A signal that comes while the new file is made (it is held until the
// file is registered for removal) or just before the rename ends the run
// there: the old output as it was, the new file removed, the ending that of
// a stop at the step under way.
TEST_F(ReplaceProtocol, ASignalBeforeTheRenameLeavesTheOldOutputAsItWas) {
  struct Moment {
    const char* at;
    unsigned position;  // the step under way: the new file made, the old one replaced
  };
  for (const Moment moment :
       {Moment{"create", 24}, Moment{"reserve", 21}, Moment{"lookagain", 21}}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
      const std::string what = std::string(moment.at) + ", signal " + std::to_string(signal);
      const RunResult result = cmdwrapWith({"CMDWRAP_SIGNAL=" + std::to_string(signal),
                                            std::string("CMDWRAP_SIGNAL_AT=") + moment.at});
      if (signal == SIGINT) {
        EXPECT_EQ(result.status, 130) << what << "\n" << result.err;
        EXPECT_NE(result.out.find(stopNotice(moment.position)), std::string::npos) << what << "\n"
                                                                                   << result.out;
      } else {
        EXPECT_EQ(result.status, 128 + signal) << what << "\n" << result.err;
      }
      expectOldOutputAsItWas(what);
    }
  }
}

// Where there was no old output, the rename belongs to making the new file.
TEST_F(ReplaceProtocol, ASignalBeforeTheRenameOfANewOutputStopsAtItsMaking) {
  for (const std::string at : {"reserve", "lookagain"}) {
    const RunResult result = cmdwrapWith(
        {"CMDWRAP_SIGNAL=" + std::to_string(SIGINT), "CMDWRAP_SIGNAL_AT=" + at}, "new.sbs");
    EXPECT_EQ(result.status, 130) << at << "\n" << result.err;
    EXPECT_NE(result.out.find(stopNotice(24)), std::string::npos) << at << "\n" << result.out;
    expectOldOutputAsItWas("a new output, " + at);
  }
}

TEST_F(ReplaceProtocol, NoRoomForTheScriptLeavesTheOldOutputAsItWas) {
  const RunResult result = cmdwrapWith({"CMDWRAP_FALLOCATE_ERROR=" + std::to_string(ENOSPC)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(24, 67)) << result.err;
  EXPECT_NE(
      reasonLine(result.err).find("old.sbs: No space left on device (no room for the script's"),
      std::string::npos)
      << result.err;
  expectOldOutputAsItWas("no room");
}

// Room is set aside for the whole script, quotes doubled and line ends
// spelled out, not for the syntax lines' own bytes: a disk with room for
// those but not for the script leaves the old output as it was.
TEST_F(ReplaceProtocol, RoomIsSetAsideForTheWholeScript) {
  folder.write("in.sps", "TITLE \"a\"\"b\"\"c\"\"d\"\"e\"\"f\"\"g\"\"h\".\n");
  // The literal: every quote doubled, the line end spelled out.
  const std::string literal =
      std::string("TITLE ") +
      "\"\"a\"\"\"\"b\"\"\"\"c\"\"\"\"d\"\"\"\"e\"\"\"\"f\"\"\"\"g\"\"\"\"h\"\"." +
      "\" & vbLf & \"";
  const std::size_t size = testing::scriptWith({literal}).size() + 1;
  const RunResult result = cmdwrapWith({"CMDWRAP_FALLOCATE_ROOM=" + std::to_string(size - 1)});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(firstLine(result.err), reportLine(24, 67)) << result.err;
  EXPECT_NE(
      reasonLine(result.err).find("(no room for the script's " + std::to_string(size) + " bytes)"),
      std::string::npos)
      << result.err;
  expectOldOutputAsItWas("room for less than the script");
}

// A file system that cannot set room aside still gets its script.
TEST_F(ReplaceProtocol, AFileSystemThatCannotSetRoomAsideGetsItsScript) {
  const RunResult result = cmdwrapWith({"CMDWRAP_FALLOCATE_ERROR=" + std::to_string(EOPNOTSUPP)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(folder.read("old.sbs"), testing::scriptWith({"FREQ x."}) + "\x1a");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"in.sps", "old.sbs"}));
}

// The file size limit, which setting room aside does not check, is held
// against the script's size before the old output is touched.
TEST_F(ReplaceProtocol, AScriptLargerThanTheFileSizeLimitLeavesTheOldOutputAsItWas) {
  const std::size_t size = testing::scriptWith({"FREQ x."}).size() + 1;
  for (const unsigned long limit : {0ul, static_cast<unsigned long>(size - 1)}) {
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Iin.sps", "/Oold.sbs"};
    options.fileSizeLimit = limit;
    const RunResult result = run(options);
    EXPECT_EQ(result.status, 1) << limit;
    EXPECT_EQ(firstLine(result.err), reportLine(24, 67)) << result.err;
    EXPECT_NE(reasonLine(result.err)
                  .find("is larger than the file size limit (" + std::to_string(limit) + " bytes)"),
              std::string::npos)
        << result.err;
    expectOldOutputAsItWas("limit " + std::to_string(limit));
  }
  RunOptions options;
  options.cwd = folder.path();
  options.args = {"/Iin.sps", "/Oold.sbs"};
  options.fileSizeLimit = size;
  EXPECT_EQ(run(options).status, 0);
  EXPECT_EQ(folder.read("old.sbs"), testing::scriptWith({"FREQ x."}) + "\x1a");
}

// A file system without rename (as some FUSE file systems are) still gets
// its script: written whole beside the old output, then put in its place.
TEST_F(ReplaceProtocol, AFileSystemWithoutRenameGetsItsScript) {
  for (const int error : {ENOSYS, EOPNOTSUPP}) {
    for (const std::string output : {"old.sbs", "new.sbs"}) {
      folder.write("old.sbs", "old");
      fs::remove(folder / "new.sbs");
      const RunResult result =
          cmdwrapWith({"CMDWRAP_RENAME_ERROR=" + std::to_string(error)}, output);
      EXPECT_EQ(result.status, 0) << error << " " << output << "\n" << result.err;
      EXPECT_EQ(folder.read(output), testing::scriptWith({"FREQ x."}) + "\x1a") << output;
      std::vector<std::string> expected{"in.sps", "new.sbs", "old.sbs"};
      if (output == "old.sbs") expected = {"in.sps", "old.sbs"};
      EXPECT_EQ(entries(folder), expected) << error << " " << output;
      EXPECT_EQ(folder.read("old.sbs"), output == "new.sbs" ? "old" : folder.read("old.sbs"));
    }
  }
}

// Any other failure of the rename, which may be a device's, is a failure:
// the old output as it was.
TEST_F(ReplaceProtocol, ARenameThatFailsOtherwiseLeavesTheOldOutputAsItWas) {
  const RunResult result = cmdwrapWith({"CMDWRAP_RENAME_ERROR=" + std::to_string(EIO)});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(21, 75)) << result.err;
  EXPECT_EQ(reasonLine(result.err), "old.sbs: Input/output error") << result.err;
  expectOldOutputAsItWas("EIO");
}

// Once the new file is in place, a kill leaves what was written: an empty
// file, or one cut in the middle of a line, without its closing Ctrl-Z.
TEST_F(ReplaceProtocol, AKillAfterTheRenameLeavesAnEmptyOrCutFile) {
  const std::string script = testing::scriptWith({"FREQ x."});
  // SIGABRT, SIGSYS and SIGTRAP end the program at once as a kill does.
  for (const int signal : {SIGKILL, SIGABRT}) {
    for (const std::size_t after : {std::size_t(0), std::size_t(10), script.size() - 3}) {
      folder.write("old.sbs", "old");
      const RunResult result =
          cmdwrapWith({"CMDWRAP_SIGNAL=" + std::to_string(signal), "CMDWRAP_SIGNAL_AT=write",
                       "CMDWRAP_SIGNAL_AFTER=" + std::to_string(after)});
      EXPECT_EQ(result.status, 128 + signal) << after;
      EXPECT_EQ(folder.read("old.sbs"), script.substr(0, after)) << signal << " " << after;
      EXPECT_EQ(entries(folder), (std::vector<std::string>{"in.sps", "old.sbs"})) << after;
    }
  }
}

// An input another program cuts while its script is written: the old
// output is replaced by the script of what was read, in whole lines with
// the closing Ctrl-Z, and the run says the input changed.
TEST_F(ReplaceProtocol, AnInputCutWhileTheScriptIsWrittenIsReported) {
  std::string lines;
  std::vector<std::string> sourceLines;
  for (int i = 0; i < 2000; ++i) {
    sourceLines.push_back("FREQUENCIES VARIABLES=x" + std::to_string(i) + ".");
    lines += sourceLines.back() + "\r\n";
  }
  folder.write("in.sps", lines);
  const std::string script = testing::scriptWith(sourceLines);
  const RunResult result = cmdwrapWith({"CMDWRAP_CUT_INPUT=" + (folder / "in.sps"),
                                        "CMDWRAP_CUT_AFTER=20000", "CMDWRAP_CUT_TO=100"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(94, 62)) << result.err;
  const std::string written = folder.read("old.sbs");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\x1a');
  const std::string lineBytes = written.substr(0, written.size() - 1);
  EXPECT_GE(lineBytes.size(), 20000u);
  EXPECT_LT(lineBytes.size(), script.size());
  EXPECT_EQ(script.compare(0, lineBytes.size(), lineBytes), 0) << "not a part of the script";
  EXPECT_EQ(lineBytes.substr(lineBytes.size() - 2), "\r\n");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"in.sps", "old.sbs"}));
}

// Content changed without the size or the times moving (a network file
// system that caches a file's attributes, a write through a shared mapping
// before the system updates the times) is not detected: cmdwrap compares
// what the system says of the file. The run ends with 0, and its script
// mixes both versions of the input.
TEST_F(ReplaceProtocol, ContentChangedWithoutTheTimesMovingIsNotDetected) {
  std::string lines;
  std::vector<std::string> sourceLines;
  for (int i = 0; i < 2000; ++i) {
    sourceLines.push_back("FREQUENCIES VARIABLES=x" + std::to_string(1000 + i) + ".");
    lines += sourceLines.back() + "\r\n";
  }
  folder.write("in.sps", lines);
  struct stat input {};
  ASSERT_EQ(::stat((folder / "in.sps").c_str(), &input), 0);
  const RunResult result =
      cmdwrapWith({"CMDWRAP_FROZEN_INODE=" + std::to_string(input.st_ino),
                   "CMDWRAP_CHANGE_INPUT=" + (folder / "in.sps"), "CMDWRAP_CHANGE_AFTER=20000",
                   "CMDWRAP_CHANGE_AT=" + std::to_string(lines.size() / 2)});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string written = folder.read("old.sbs");
  // The first lines as they were, the last as they became.
  EXPECT_NE(written.find(sourceLines.front()), std::string::npos);
  EXPECT_EQ(written.find(sourceLines.back()), std::string::npos);
  EXPECT_NE(written.find("XXXXXXXXXX"), std::string::npos);
  EXPECT_NE(written, testing::scriptWith(sourceLines) + "\x1a");
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// A private old output stays private: the new file gets its permission
// bits, and as root its owner and group too.
TEST_F(ReplaceProtocol, TheReplacedOutputKeepsItsPermissions) {
  for (const mode_t mode : {0600, 0640, 0604, 0666, 0700}) {
    folder.write("old.sbs", "old");
    ASSERT_EQ(::chmod((folder / "old.sbs").c_str(), mode), 0);
    RunOptions options;
    options.cwd = folder.path();
    options.args = {"/Iin.sps", "/Oold.sbs"};
    ASSERT_EQ(run(options).status, 0);
    EXPECT_EQ(statOf(folder / "old.sbs").st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(folder.read("old.sbs"), testing::scriptWith({"FREQ x."}) + "\x1a");
  }
  if (::geteuid() != 0) return;  // only root gives a file to another owner
  ASSERT_EQ(::chown((folder / "old.sbs").c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod((folder / "old.sbs").c_str(), 0640), 0);
  RunOptions options;
  options.cwd = folder.path();
  options.args = {"/Iin.sps", "/Oold.sbs"};
  ASSERT_EQ(run(options).status, 0);
  const struct stat info = statOf(folder / "old.sbs");
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A user keeps the old file's group when he belongs to it; where he does
// not, its group and others lose their rights rather than going to his own
// group.
TEST_F(ReplaceProtocol, AGroupTheUserIsNotInLosesItsRights) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "run as root only: it gives the old output to a group the user it switches "
                    "to does not belong to";
  }
  TempFolder tools;
  const std::optional<std::string> program = programForNobody(tools);
  if (!program) GTEST_SKIP() << nobodyCannotReach(tools);
  RunOptions options;
  options.program = *program;
  options.cwd = folder.path();
  options.args = {"/Iin.sps", "/Oold.sbs"};
  options.unprivileged = true;  // as nobody, in no group but its own
  struct Case {
    gid_t group;
    mode_t mode;
    gid_t groupAfter;
    mode_t modeAfter;
  };
  const Case cases[] = {
      {65534, 0660, 65534, 0660},  // its own group: kept
      {0, 0664, 65534, 0600},      // root's group: not its to give
  };
  for (const Case& c : cases) {
    folder.write("old.sbs", "old");
    ASSERT_EQ(::chown((folder / "old.sbs").c_str(), 65534, c.group), 0);
    ASSERT_EQ(::chmod((folder / "old.sbs").c_str(), c.mode), 0);
    const RunResult result = run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const struct stat info = statOf(folder / "old.sbs");
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, c.groupAfter) << c.group;
    EXPECT_EQ(info.st_mode & 07777, c.modeAfter) << c.group;
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
