// cmdwrap converts code page 932 by a table of its own: with the system's
// conversion modules (glibc's gconv folder) hidden in a private mount
// namespace, a file converts and the usage text shows as they do with them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace cmdwrap::e2e {
namespace {

std::vector<std::string> gconvFolders() {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const char* root : {"/usr/lib", "/usr/lib64", "/lib", "/lib64"}) {
    if (std::filesystem::is_directory(std::string(root) + "/gconv", ignored)) {
      found.push_back(std::string(root) + "/gconv");
    }
    for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
      const std::string gconv = entry.path().string() + "/gconv";
      if (std::filesystem::is_directory(gconv, ignored)) found.push_back(gconv);
    }
  }
  return found;
}

// Runs cmdwrap in a mount namespace of its own in which an empty folder
// covers every gconv folder; status 97 when no namespace could be made (or
// no folder covered in it), 98
// when iconv could still convert code page 932 there.
RunResult withoutModules(const TempFolder& folder, const std::vector<std::string>& args) {
  std::string inner = "empty=$1; folder=$2; shift 2; ";
  for (const std::string& gconv : gconvFolders()) {
    inner += "mount --bind \"$empty\" '" + gconv + "' 2>/dev/null || exit 97; ";
  }
  inner +=
      "if iconv -f CP932 -t UTF-8 </dev/null >/dev/null 2>&1; then exit 98; fi; "
      "cd \"$folder\"; exec \"$CMDWRAP\" \"$@\"";
  // A user other than root needs a user namespace of its own for that.
  const std::string unshare =
      std::string("unshare ") + (::geteuid() == 0 ? "" : "--map-root-user ") + "--mount ";
  const std::string outer = "inner=$1; shift; " + unshare + "true 2>/dev/null || exit 97; exec " +
                            unshare + "/bin/sh -c \"$inner\" inner \"$@\"";
  const std::string empty = folder / "empty";
  std::filesystem::create_directory(empty);
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", outer, "outer", inner, empty, folder.path()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {"CMDWRAP=" + binary()};
  return run(options);
}

TEST(WithoutConversionModules, AFileConvertsAndTheUsageShowsAsWithThem) {
  if (gconvFolders().empty()) GTEST_SKIP() << "this system has no gconv folder to hide";
  TempFolder folder;
  // 週報.sps, holding half-width katakana and 男性 in code page 932.
  const std::string input = "\xe9\x80\xb1\xe5\xa0\xb1.sps";
  folder.write(input, "VALUE LABELS q1 1 \"\xca\xb2\" 2 \"\x92j\x90\xab\".\r\n");
  const RunResult usage = withoutModules(folder, {"?"});
  if (usage.status == 97)
    GTEST_SKIP() << "a private mount namespace cannot be made here "
                    "(unshare --mount or mount --bind failed), so the "
                    "conversion modules cannot be hidden";
  ASSERT_NE(usage.status, 98) << "iconv still converts code page 932 with the modules hidden";
  RunOptions plain;
  plain.args = {"?"};
  plain.cwd = folder.path();
  const RunResult usageWith = run(plain);
  EXPECT_EQ(usage.status, 0) << usage.err;
  EXPECT_EQ(usage.err, "");
  EXPECT_EQ(usage.out, usageWith.out);

  const RunResult converted = withoutModules(folder, {"/I" + input, "/Oout.sbs"});
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(firstLine(converted.out), "I:" + input);
  plain.args = {"/I" + input, "/Owith.sbs"};
  EXPECT_EQ(run(plain).status, 0);
  EXPECT_EQ(folder.read("out.sbs"), folder.read("with.sbs"));
}

}  // namespace
}  // namespace cmdwrap::e2e
