// The clipboard without a desktop to reach, or with tools that fail: no
// display, no tool, a tool that does not keep the script, answers late or
// never, or reads nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "desktop.h"
#include "harness.h"

namespace cmdwrap::e2e {
namespace {

using namespace std::chrono_literals;

// Without a way to the clipboard the program says what is missing.
TEST(ClipboardMissing, NoDisplayOrNoTool) {
  TempFolder folder;
  TempFolder emptyBin;
  RunOptions options;
  options.cwd = folder.path();
  options.env = {"DISPLAY", "WAYLAND_DISPLAY"};
  RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 521));
  EXPECT_NE(result.err.find("no desktop display"), std::string::npos) << result.err;

  folder.write("in.sps", "FREQ x.\r\n");
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + emptyBin.path()};
  options.args = {"/Iin.sps"};
  result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521));
  EXPECT_NE(result.err.find("clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is "
                            "not) needs xclip or xsel, and no clipboard tool is on PATH: install "
                            "xclip or xsel"),
            std::string::npos)
      << result.err;
}

// A display that is named but not there is reported as such, not as an
// empty clipboard.
TEST(ClipboardMissing, ADisplayThatIsNotThere) {
  TempFolder folder;
  TempFolder runtime;
  struct Case {
    std::vector<std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {{"DISPLAY=:97", "WAYLAND_DISPLAY"}, "open display"},
      {{"DISPLAY", "WAYLAND_DISPLAY=cmdwrap-none", "XDG_RUNTIME_DIR=" + runtime.path()},
       "Failed to connect"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.cwd = folder.path();
    options.env = c.env;
    const RunResult result = run(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(firstLine(result.err), reportLine(150, 521)) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A tool that takes the script but does not keep it: the run must not report
// success.
TEST(ClipboardMissing, AToolThatDoesNotKeepTheScript) {
  TempFolder folder;
  TempFolder bin;
  bin.write("xclip",
            "#!/bin/sh\n"
            "case \"$*\" in\n"
            "  *TARGETS*) echo UTF8_STRING ;;\n"
            "  *-o*) printf 'FREQ x.' ;;\n"
            "  *) cat > /dev/null ;;\n"
            "esac\n");
  ::chmod((bin / "xclip").c_str(), 0755);
  RunOptions options;
  options.cwd = folder.path();
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521)) << result.err;
  EXPECT_NE(result.err.find("did not keep the script"), std::string::npos) << result.err;
}

// A clipboard tool that never answers: a frozen owner, or a Ctrl+C meanwhile.
class SlowTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // It leaves a mark once it runs, for a test to know the program waits on it.
    bin.write("xclip", "#!/bin/sh\n: > \"$0.started\"\nexec sleep 60\n");
    ::chmod((bin / "xclip").c_str(), 0755);
    options.cwd = folder.path();
    options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  }
  TempFolder folder;
  TempFolder bin;
  RunOptions options;
};

TEST_F(SlowTool, IsKilledAtItsTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("did not answer"), std::string::npos) << result.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(SlowTool, CtrlCStopsTheRunWithThePause) {
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(1, utf8("\x93\xfc\x97\xcd\x8c\xb3:")));
  ASSERT_TRUE(terminal.waitUntil([&] { return bin.exists("xclip.started"); }))
      << "the program did not start its clipboard tool";
  terminal.send("\x03");
  ASSERT_TRUE(terminal.waitUntil([&] { return terminal.mouseMode() != 0; }));
  bool shown = false;
  for (int row = 0; row < 24; ++row) {
    shown = shown || terminal.rowText(row) ==
                         "\xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe"
                         "\xe3\x81\x97\xe3\x81\x9f cmdwrap[150\xe8\xa1\x8c]";
  }
  EXPECT_TRUE(shown);
  terminal.send("x");
  EXPECT_EQ(terminal.wait(), 130);
  EXPECT_FALSE(terminal.altScreen());
}

TEST_F(SlowTool, HangupEndsTheRunAtOnce) {
  Terminal terminal(options);
  ASSERT_TRUE(terminal.waitForText(1, utf8("\x93\xfc\x97\xcd\x8c\xb3:")));
  terminal.signal(SIGTERM);
  EXPECT_EQ(terminal.wait(5s), 128 + SIGTERM);
  EXPECT_FALSE(terminal.altScreen());
}

// A clipboard tool that exits without reading its input: the script, larger
// than a pipe holds, cannot be written whole. That is a report, not the
// end of the program by SIGPIPE.
TEST(ClipboardToolGone, AToolThatReadsNothingIsReported) {
  TempFolder folder;
  TempFolder bin;
  bin.write("xclip", "#!/bin/sh\nexit 1\n");
  ::chmod((bin / "xclip").c_str(), 0755);
  std::string syntax;
  for (int i = 0; i < 400; ++i) syntax += std::string(1000, 'x') + "\r\n";  // a 400 KB script
  folder.write("in.sps", syntax);
  RunOptions options;
  options.cwd = folder.path();
  options.args = {"/Iin.sps"};
  options.env = {"DISPLAY=:99", "WAYLAND_DISPLAY", "PATH=" + bin.path() + ":/usr/bin:/bin"};
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(firstLine(result.err), reportLine(170, 521)) << result.err;
  EXPECT_NE(result.err.find("xclip failed with exit status 1"), std::string::npos) << result.err;
}

// A session whose clipboard tool is missing, with other tools installed or
// none: the report names what the session needs and what was found.
struct MissingTool {
  const char* name;
  Desktop::Kind kind;
  std::vector<std::string> tools;  // on the program's PATH
  std::vector<std::string> env;    // the session's variables changed
  std::string reason;
};

void PrintTo(const MissingTool& c, std::ostream* out) { *out << c.name; }

class ClipboardToolMissing : public ::testing::TestWithParam<MissingTool> {};

TEST_P(ClipboardToolMissing, TheReportNamesWhatTheSessionNeedsAndWhatWasFound) {
  const MissingTool& c = GetParam();
  const Desktop desktop(c.kind, c.tools);
  if (const std::string missing = desktop.missing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder folder;
  RunOptions options = desktop.options(folder, {});
  options.env.insert(options.env.end(), c.env.begin(), c.env.end());
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(firstLine(result.err), reportLine(150, 521)) << result.err;
  EXPECT_EQ(result.err.substr(result.err.find('\n') + 1, c.reason.size() + 1), c.reason + "\n")
      << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ClipboardToolMissing,
    ::testing::Values(
        MissingTool{"X11WithWlClipboard",
                    Desktop::Kind::xclip,
                    {"wl-copy", "wl-paste"},
                    {},
                    "clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is not) needs "
                    "xclip or xsel; found only wl-paste and wl-copy (wl-clipboard, for Wayland "
                    "sessions): install xclip or xsel"},
        MissingTool{"X11WithNoTool",
                    Desktop::Kind::xclip,
                    {},
                    {},
                    "clipboard: this X11 session (DISPLAY is set, WAYLAND_DISPLAY is not) needs "
                    "xclip or xsel, and no clipboard tool is on PATH: install xclip or xsel"},
        MissingTool{"WaylandWithXclip",
                    Desktop::Kind::wayland,
                    {"xclip"},
                    {"DISPLAY"},
                    "clipboard: this Wayland session (WAYLAND_DISPLAY is set, DISPLAY is not) "
                    "needs wl-paste and wl-copy (wl-clipboard); found only xclip (for X11 "
                    "sessions): install wl-clipboard"},
        MissingTool{"WaylandAndXWithWlPasteAlone",
                    Desktop::Kind::wayland,
                    {"wl-paste"},
                    {},
                    "clipboard: this Wayland session (WAYLAND_DISPLAY and DISPLAY are set) needs "
                    "wl-paste and wl-copy (wl-clipboard), or xclip or xsel for its X display; "
                    "found only wl-paste without wl-copy: install wl-clipboard"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cmdwrap::e2e
