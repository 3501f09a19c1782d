// A full disk without a terminal: the whole lines written and the closing
// Ctrl-Z stay, at whatever byte the disk fills up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "headless_failures.h"

namespace cmdwrap::e2e {
namespace {

TEST_F(HeadlessFailures, AFullDiskLeavesWholeLinesAndTheClosingByte) {
  // The script of in.sps line by line, and the position of writing each.
  const std::string script = fixture("weekly.sbs");
  std::vector<std::size_t> ends;  // where each line's CR LF ends
  for (std::size_t at = script.find("\r\n"); at != std::string::npos;
       at = script.find("\r\n", at + 2)) {
    ends.push_back(at + 2);
  }
  const auto positionOf = [&](std::size_t line) -> unsigned {
    if (line == 0) return 25;
    if (line == 1) return 26;
    if (line + 2 == ends.size()) return 30;
    if (line + 1 == ends.size()) return 31;
    return 28;
  };
  // Every limit inside the head, a command line and the tail, each line end
  // and the bytes around it, and the closing byte alone.
  std::vector<std::size_t> limits = {0, 1, 10, 19, 47, 100, 500};
  for (std::size_t end : ends) {
    for (std::size_t near : {end - 1, end, end + 1}) limits.push_back(near);
  }
  for (std::size_t limit : limits) {
    if (limit >= script.size()) continue;
    std::filesystem::remove(folder / "out.sbs");
    RunOptions options;
    options.cwd = folder.path();
    // A disk that fills up after `limit` bytes of the script: the file size
    // limit no longer makes one, since it is held against the script's size
    // before anything is written.
    options.env = preloading(CMDWRAP_FILE_FAULTS);
    options.env.push_back("CMDWRAP_WRITE_LIMIT=" + std::to_string(limit));
    options.args = {"/Iin.sps", "/Oout.sbs"};
    const RunResult result = run(options);
    std::size_t whole = 0;  // the lines that fit whole
    while (whole < ends.size() && ends[whole] <= limit) ++whole;
    const std::size_t kept = whole == 0 ? 0 : ends[whole - 1];
    const unsigned position = whole == ends.size() ? 32 : positionOf(whole);
    expectReport(result, position, 67, "limit " + std::to_string(limit));
    const std::string written = folder.read("out.sbs");
    if (kept < limit) {
      EXPECT_EQ(written, script.substr(0, kept) + "\x1a") << limit;
    } else {
      // Not even the closing byte fits: the whole lines stay, and the
      // report says the Ctrl-Z is missing.
      EXPECT_EQ(written, script.substr(0, kept)) << limit;
      EXPECT_NE(result.err.find("Ctrl-Z could not be written"), std::string::npos)
          << limit << result.err;
    }
  }
}

TEST_F(HeadlessFailures, AFullFileSystem) {
  if (::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "unshare is not installed (package util-linux): the full-disk test "
                    "AFullDiskLeavesWholeLinesAndTheClosingByte runs with a preloaded disk that "
                    "fills up instead";
  // A 16 KiB tmpfs in a private mount namespace, filled but for a few bytes.
  // It needs CAP_SYS_ADMIN and a root that is a mount point (a plain chroot
  // has none): first try the mount alone. A preloaded disk that fills up covers the full disk
  // where it cannot be had.
  const std::string mount = "mount -t tmpfs -o size=16k tmpfs \"$0\"";
  RunOptions probe;
  probe.program = "/usr/bin/unshare";
  probe.args = {"-m", "--propagation", "private", "sh", "-c", mount, (folder / "Folder.sbs")};
  const RunResult probed = run(probe);
  if (probed.status != 0)
    GTEST_SKIP() << "no private mount namespace here (a chroot or a container without "
                    "CAP_SYS_ADMIN): the full-disk test AFullDiskLeavesWholeLinesAndTheClosingByte "
                    "runs with a preloaded disk that fills up instead\n"
                 << firstLine(probed.err + probed.out);

  RunOptions options;
  options.program = "/usr/bin/unshare";
  options.cwd = folder.path();
  options.args = {"-m",
                  "--propagation",
                  "private",
                  "sh",
                  "-c",
                  mount +
                      " && cp in.sps \"$0/in.sps\" && "
                      "head -c 16000 /dev/zero > \"$0/fill\" 2>/dev/null; cd \"$0\" && \"$1\" "
                      "/Iin.sps /Oout.sbs",
                  (folder / "Folder.sbs"),
                  binary()};
  const RunResult result = run(options);
  EXPECT_EQ(result.status, 1) << result.err;
  // tmpfs sets room aside: the script finds none before the new file takes
  // the old one's place (24). A file system that cannot would fill up at a
  // line, where depends on its block size.
  bool full = false;
  for (unsigned position : {24u, 25u, 26u, 28u, 30u, 31u})
    full = full || firstLine(result.err) == reportLine(position, 67);
  EXPECT_TRUE(full) << result.err;
}

}  // namespace
}  // namespace cmdwrap::e2e
