// CMDWRAP_TEXT, the user's choice of how a syntax file is read: taken at
// start-up, and a value cmdwrap does not know stops the run at once.
#include <gtest/gtest.h>

#include <cstdio>

#include "harness.h"

namespace cmdwrap::e2e {
namespace {

TEST(CmdwrapText, IsReadAtStartUp) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const struct {
    const char* value;
    int status;
  } cases[] = {{"latin1", 1}, {"UTF-8", 0}, {"cp932", 0}, {"", 0}};
  for (const auto& c : cases) {
    RunOptions options;
    options.args = {"/Iweekly.sps", "/Oweekly.sbs"};
    options.cwd = folder.path();
    options.env = {std::string("CMDWRAP_TEXT=") + c.value};
    const RunResult result = run(options);
    EXPECT_EQ(result.status, c.status) << c.value << ": " << result.err;
    EXPECT_EQ(folder.exists("weekly.sbs"), c.status == 0) << c.value;
    if (c.status != 0) {
      EXPECT_EQ(result.err,
                "cmdwrap: CMDWRAP_TEXT is \"latin1\", which names no encoding: set it to cp932 or "
                "utf-8, or unset it; nothing was done\n");
      EXPECT_EQ(result.out, "");
    }
    std::remove((folder / "weekly.sbs").c_str());
  }
}

}  // namespace
}  // namespace cmdwrap::e2e
