// The script file on a file system that cannot rename: the whole script
// written beside the old output first, then put in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/script_file.h"
#include "support/fake_output_entry.h"

namespace cmdwrap {
namespace {

using testing::Folder;
using testing::inPlace;
using testing::names;
using testing::scriptFile;

FileFailure noRename() {
  return FileFailure(FileCause::unsupported, "out.sbs: Function not implemented");
}

// A file system that cannot rename gets the whole script written beside the
// old output first; then the old entry is deleted and a file of its name
// made from the new one, which goes.
TEST(ScriptFile, WithoutRenameTheWholeScriptIsWrittenFirstThenCopiedIntoPlace) {
  for (const bool replacing : {true, false}) {
    Folder folder;
    if (replacing) folder.make("out.sbs", "old");
    folder.failures.emplace("renameOver", noRename());
    auto file = scriptFile(folder);
    OutputFile& out = inPlace(*file);
    out.writeLine("a");
    // Until the script is whole, the old output is as it was.
    EXPECT_EQ(folder.files.count(testing::nameNumber(0)), 1u);
    if (replacing) {
      EXPECT_EQ(folder.files["out.sbs"], "old");
    }
    out.finish();
    out.close();
    EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"}) << replacing;
    EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a") << replacing;
    const auto at = std::find(folder.calls.begin(), folder.calls.end(), "keepNew");
    ASSERT_NE(at, folder.calls.end());
    std::vector<std::string> after(at, folder.calls.end());
    after.erase(std::remove(after.begin(), after.end(), "close"), after.end());
    const std::vector<std::string> expected =
        replacing ? std::vector<std::string>{"keepNew", "identify", "removeOld", "copyNewToEntry",
                                             "removeNew"}
                  : std::vector<std::string>{"keepNew", "identify", "copyNewToEntry", "removeNew"};
    EXPECT_EQ(after, expected);
  }
}

// Any failure once the script is whole leaves the new file, named.
TEST(ScriptFile, WithoutRenameAFailureLeavesTheWholeScriptNamed) {
  for (const std::string step : {"identify", "removeOld", "copyNewToEntry"}) {
    Folder folder;
    folder.make("out.sbs", "old");
    folder.failures.emplace("renameOver", noRename());
    auto file = scriptFile(folder);
    OutputFile& out = inPlace(*file);
    out.writeLine("a");
    folder.failures.emplace(step, FileFailure(FileCause::noAccess, "out.sbs: Permission denied"));
    try {
      out.close();
      ADD_FAILURE() << step;
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::noAccess);
      EXPECT_EQ(failure.reason(),
                "out.sbs: the file system cannot rename a file (Function not implemented), and "
                "Permission denied; the whole script is in " +
                    testing::nameNumber(0) + " beside it");
    }
    file.reset();  // every ending leaves it
    EXPECT_EQ(folder.files[testing::nameNumber(0)], "a\r\n\x1a") << step;
  }
  // Another program's file in the name's place meanwhile is kept too.
  Folder folder;
  folder.make("out.sbs", "old");
  folder.failures.emplace("renameOver", noRename());
  auto file = scriptFile(folder);
  OutputFile& out = inPlace(*file);
  folder.make("out.sbs", "theirs");
  EXPECT_THROW(out.close(), FileFailure);
  EXPECT_EQ(folder.files["out.sbs"], "theirs");
  EXPECT_EQ(folder.files[testing::nameNumber(0)], "\x1a");
}

// Before the script is whole, any ending or failure leaves the old output
// as it was, and no new file.
TEST(ScriptFile, WithoutRenameAStopBeforeTheScriptIsWholeLeavesTheOldOutput) {
  Folder folder;
  folder.make("out.sbs", "old");
  folder.failures.emplace("renameOver", noRename());
  {
    auto file = scriptFile(folder);
    inPlace(*file).writeLine("a");
  }
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "old");

  auto file = scriptFile(folder);
  OutputFile& out = inPlace(*file);
  folder.failures.emplace("writeAt", FileFailure(FileCause::noSpace, "No space left on device"));
  EXPECT_THROW(out.writeLine("a"), FileFailure);
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "old");
}

// Only a rename the file system does not support at all is done another
// way: any other failure of it stops the run, as it was.
TEST(ScriptFile, ARenameThatFailsOtherwiseIsAFailure) {
  Folder folder;
  folder.make("out.sbs", "old");
  folder.failures.emplace("renameOver", FileFailure(FileCause::io, "out.sbs: Input/output error"));
  auto file = scriptFile(folder);
  EXPECT_THROW(inPlace(*file), FileFailure);
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "old");
}

}  // namespace
}  // namespace cmdwrap
