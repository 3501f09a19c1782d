/*
 * Checks how a script gets to its output name without putting the old output at risk. A new file
 * is made under a temporary name beside the old one, room may be set aside for it, and replace()
 * renames it into place; lines are written after that, and finish(), close() or the destructor
 * adds the closing Ctrl-Z. The tests run these steps against Folder, a file system in memory that
 * records its calls and fails at the step a test names in `failures`. The Folder is declared
 * before the file in each test, because the file's destructor still works on it.
 */
#include "script/script_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_output_entry.h"

namespace cmdwrap {
namespace {

using testing::Folder;
using testing::inPlace;
using testing::names;
using testing::scriptFile;

TEST(ScriptFile, TheStepsComeInTheirOrderAndTheOldFileStaysUntilTheRename) {
  Folder folder;
  folder.make("out.sbs", "old");
  auto file = scriptFile(folder);
  ASSERT_TRUE(file->exists());
  file->checkReplaceable();
  file->createNew();
  EXPECT_EQ(names(folder), (std::vector<std::string>{testing::nameNumber(0), "out.sbs"}));
  // The new file exists by now under its temporary name, yet the old contents must still be there:
  // a run that ends here loses nothing.
  EXPECT_EQ(folder.files["out.sbs"], "old");
  OutputFile& out = file->replace();
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  out.writeLine("a");
  out.writeLine("");
  out.close();
  // The offsets in the calls below follow from this text: "a\r\n" at 0 takes three bytes, the
  // empty line's "\r\n" at 3 takes two, and the Ctrl-Z goes to 5.
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\r\n\x1a");
  EXPECT_EQ(folder.calls,
            (std::vector<std::string>{"checkReplaceable", "checkCreatable",
                                      "createExclusive " + testing::nameNumber(0), "lockNew",
                                      "keepAttributes", "identify", "renameOver replacing",
                                      "writeAt 0", "writeAt 3", "writeAt 5", "close"}));
}

TEST(ScriptFile, ANewNameIsRenamedWithoutReplacing) {
  Folder folder;
  auto file = scriptFile(folder);
  ASSERT_FALSE(file->exists());
  file->checkReplaceable();  // nothing to check
  file->createNew();
  file->replace().writeLine("x");
  file.reset();  // an ending without close: the Ctrl-Z all the same
  EXPECT_EQ(folder.files["out.sbs"], "x\r\n\x1a");
  // checkReplaceable() left no call behind, so the first one recorded comes from createNew(). The
  // rename is recorded without "replacing", which lets it fail if the name gets taken in the
  // meantime.
  EXPECT_EQ(folder.calls.front(), "checkCreatable");
  EXPECT_NE(std::find(folder.calls.begin(), folder.calls.end(), "renameOver"), folder.calls.end());
}

TEST(ScriptFile, TakenTemporaryNamesAreSkippedAndWhenAllAreTakenNothingIsMade) {
  Folder folder;
  folder.make(testing::nameNumber(0), "theirs");
  folder.make(testing::nameNumber(1), "theirs");
  auto file = scriptFile(folder);
  file->createNew();
  EXPECT_TRUE(folder.files.count(testing::nameNumber(2)));
  // The file made under the third name was not renamed, so it goes with its owner; the two that
  // belong to others must stay.
  file.reset();
  EXPECT_EQ(names(folder),
            (std::vector<std::string>{testing::nameNumber(0), testing::nameNumber(1)}));

  Folder full;
  // With the same random bytes each time, each try arrives at the one name that is taken, so the
  // search has to end by its limit, temporaryTries.
  full.random = testing::sameBytes;
  full.make(testing::sameBytesName(), "theirs");
  auto none = scriptFile(full);
  testing::expectNoTemporaryName(*none, "out.sbs");
  EXPECT_EQ(full.files.size(), 1u);
  EXPECT_EQ(
      std::count_if(full.calls.begin(), full.calls.end(),
                    [](const std::string& call) { return call.starts_with("createExclusive"); }),
      temporaryTries);
  // After a failed createNew() there is no new file to put in place, so replace() refuses.
  EXPECT_THROW(none->replace(), FileFailure);
}

TEST(ScriptFile, AFailedCheckOrCreationLeavesTheOldFileAndNothingElse) {
  for (const std::string step :
       {"checkReplaceable", "checkCreatable", "createExclusive", "keepAttributes"}) {
    Folder folder;
    folder.make("out.sbs", "old");
    folder.failures.emplace(step, FileFailure(FileCause::noAccess, "out.sbs: no"));
    auto file = scriptFile(folder);
    EXPECT_THROW(inPlace(*file), FileFailure) << step;
    // The file is let go before the folder is looked at, so that what its destructor does is part
    // of the check.
    file.reset();
    EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"}) << step;
    EXPECT_EQ(folder.files["out.sbs"], "old") << step;
  }
}

// Another program's file in the name's place between the checks and the
// rename stays, and so does one made where there was none.
TEST(ScriptFile, AnEntryChangedMeanwhileIsKeptAndTheNewFileRemoved) {
  Folder folder;
  folder.make("out.sbs", "old");
  auto file = scriptFile(folder);
  file->checkReplaceable();
  file->createNew();
  // The name is taken before and after, so a check that the name exists would notice nothing;
  // replace() has to see that the entry is a different one from the file it checked.
  folder.make("out.sbs", "theirs");
  try {
    file->replace();
    ADD_FAILURE() << "replaced another program's file";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::inUse);
    EXPECT_EQ(failure.reason(), "out.sbs: another program replaced the file meanwhile");
  }
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "theirs");

  Folder empty;
  auto fresh = scriptFile(empty);
  // There was no old entry here, so it is the rename without replacing that fails, with the cause
  // `exists` and not `inUse`.
  fresh->createNew();
  empty.make("out.sbs", "theirs");
  try {
    fresh->replace();
    ADD_FAILURE() << "replaced a file made meanwhile";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::exists);
  }
  EXPECT_EQ(names(empty), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(empty.files["out.sbs"], "theirs");
}

TEST(ScriptFile, AnOldEntryGoneMeanwhileIsNoLoss) {
  Folder folder;
  folder.make("out.sbs", "old");
  auto file = scriptFile(folder);
  file->checkReplaceable();
  file->createNew();
  // The fake keeps contents and identity apart; both must go for the entry to be gone.
  folder.files.erase("out.sbs");
  folder.identity.erase("out.sbs");
  file->replace().close();
  // No line was written, so the script is its closing Ctrl-Z alone.
  EXPECT_EQ(folder.files["out.sbs"], "\x1a");
}

TEST(ScriptFile, AFailedLookOrRenameRemovesTheNewFile) {
  for (const std::string step : {"identify", "renameOver"}) {
    Folder folder;
    folder.make("out.sbs", "old");
    folder.failures.emplace(step, FileFailure(FileCause::io, "out.sbs: Input/output error"));
    auto file = scriptFile(folder);
    try {
      inPlace(*file);
      ADD_FAILURE() << step;
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.reason(), "out.sbs: Input/output error") << step;
    }
    EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"}) << step;
    EXPECT_EQ(folder.files["out.sbs"], "old") << step;
    // The new file is gone after the failure, so a later line has nowhere to go and must be
    // refused, not dropped silently.
    EXPECT_THROW(file->writeLine("x"), FileFailure) << step;
  }
}

// A stop found at the last check before the rename: the rename is not made.
TEST(ScriptFile, AStopAtTheLastCheckRemovesTheNewFile) {
  // A type unrelated to FileFailure shows that replace() cleans up whatever the check throws, and
  // passes it on unchanged.
  struct Stop {};
  Folder folder;
  folder.make("out.sbs", "old");
  auto file = scriptFile(folder);
  file->checkReplaceable();
  file->createNew();
  EXPECT_THROW(file->replace([] { throw Stop{}; }), Stop);
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "old");
  EXPECT_THROW(file->writeLine("x"), FileFailure);
}

TEST(ScriptFile, ReplaceBeforeCreateIsRefused) {
  Folder folder;
  auto file = scriptFile(folder);
  EXPECT_THROW(file->replace(), FileFailure);
  EXPECT_TRUE(folder.files.empty());
}

// A write that fails in the middle of a line: the file keeps its whole
// lines and its closing Ctrl-Z, and the failure says what became of it.
TEST(ScriptFile, AFailedWriteLeavesTheWholeLinesAndTheClosingByte) {
  const std::string full = "out.sbs: No space left on device";
  struct Case {
    std::vector<std::string> failing;
    bool once;
    std::string reason;
    std::string contents;
  };
  // "a\r\n" fills bytes 0 to 2, and the failing write leaves "bc" at 3 and 4. Normally that is cut
  // off and the Ctrl-Z goes to 3. If the cut fails too, the Ctrl-Z overwrites the "b" and the "c"
  // stays behind it. The literal for that case is in two pieces because "\x1ac" would be read as a
  // single escape.
  const Case cases[] = {
      {{"writeAt"}, true, full, "a\r\n\x1a"},
      // The Ctrl-Z then stands after the whole lines, the rest of the cut
      // line after it.
      {{"writeAt", "truncate"},
       true,
       full + "; the line written in part could not be removed",
       "a\r\n\x1a"
       "c"},
      {{"writeAt"},
       false,
       full + "; the closing Ctrl-Z could not be written either (No space left on device)",
       "a\r\n"},
  };
  for (const Case& c : cases) {
    Folder folder;
    auto file = scriptFile(folder);
    OutputFile& out = inPlace(*file);
    out.writeLine("a");
    for (const std::string& name : c.failing) {
      folder.failures.emplace(name,
                              FileFailure(name == "writeAt" ? FileCause::noSpace : FileCause::io,
                                          "No space left on device"));
    }
    // With failOnce a planted failure strikes one time, so the Ctrl-Z after the failed line can
    // still be written; without it that write fails as well.
    folder.failOnce = c.once;
    folder.partialBytes = 2;
    try {
      out.writeLine("bcd");
      ADD_FAILURE() << "a failed write passed";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::noSpace);
      EXPECT_EQ(failure.reason(), c.reason);
    }
    // From here the folder would accept writes again, so the refusal comes from the file's own
    // state. close() does not try the Ctrl-Z again either: the third case still ends in "a\r\n".
    folder.failures.clear();
    EXPECT_THROW(out.writeLine("e"), FileFailure);
    EXPECT_NO_THROW(out.close());
    EXPECT_EQ(folder.files["out.sbs"], c.contents) << c.reason;
  }
}

TEST(ScriptFile, TheClosingByteFollowsTheWholeLinesOnEveryEnding) {
  Folder folder;
  auto file = scriptFile(folder);
  OutputFile& out = inPlace(*file);
  out.writeLine("a");
  // Each of the calls may be the one that ends the script, so repeating them must not add a second
  // Ctrl-Z.
  out.finish();
  out.finish();
  out.close();
  out.close();
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");

  Folder failing;
  auto other = scriptFile(failing);
  OutputFile& next = inPlace(*other);
  // Planted after inPlace(), so that the steps up to the rename pass and the Ctrl-Z is the first
  // write to fail.
  failing.failures.emplace("writeAt", FileFailure(FileCause::noSpace, "No space left on device"));
  try {
    next.finish();
    ADD_FAILURE() << "a Ctrl-Z that could not be written passed";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::noSpace);
    EXPECT_EQ(failure.reason(),
              "out.sbs: No space left on device; the closing Ctrl-Z could not be written");
  }
  EXPECT_NO_THROW(next.close());
}

TEST(ScriptFile, AFailedCloseIsReportedAndTheFileIsClosedAllTheSame) {
  Folder folder;
  auto file = scriptFile(folder);
  OutputFile& out = inPlace(*file);
  out.writeLine("a");
  folder.failures.emplace("close", FileFailure(FileCause::io, "Input/output error"));
  try {
    out.close();
    ADD_FAILURE() << "a failed close passed";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.reason(),
              "out.sbs: Input/output error: the file system did not confirm that it stored the "
              "script");
  }
  // The contents were written before the close failed; what the error reports is the missing
  // confirmation, not a missing line.
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");
  folder.failures.clear();
  EXPECT_NO_THROW(out.close());
  // The second close() passes without reaching the folder: the file counts as closed even though
  // closing it failed.
  EXPECT_EQ(std::count(folder.calls.begin(), folder.calls.end(), "close"), 1);
}

// The room set aside is given back down to the end of the script, and only
// when there was room set aside.
TEST(ScriptFile, TheRoomSetAsideIsGivenBack) {
  Folder folder;
  auto file = scriptFile(folder);
  file->createNew();
  file->makeRoom([] { return 200; });
  EXPECT_EQ(folder.reserved, 200u);
  OutputFile& out = file->replace();
  out.writeLine("a");
  out.close();
  // Three bytes for "a\r\n" and one for the Ctrl-Z are left of the 200.
  EXPECT_EQ(folder.reserved, 4u);
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");

  Folder plain;
  // Nothing could be set aside here, so there is nothing to cut back, and makeRoom() still lets
  // the run go on.
  plain.reserveSupported = false;
  auto other = scriptFile(plain);
  other->createNew();
  other->makeRoom([] { return 100; });
  OutputFile& next = other->replace();
  next.writeLine("a");
  next.close();
  EXPECT_EQ(std::count_if(plain.calls.begin(), plain.calls.end(),
                          [](const std::string& call) { return call.starts_with("truncate"); }),
            0);
  EXPECT_EQ(plain.files["out.sbs"], "a\r\n\x1a");
}

// Room for the script is set aside before the rename: a disk without room
// for it, or a file size limit below the script's size, stops the run with
// the old output as it was.
TEST(ScriptFile, NoRoomForTheScriptLeavesTheOldOutputAsItWas) {
  struct Case {
    std::optional<std::uint64_t> limit;
    std::optional<FileCause> reserveFailure;
    std::optional<std::string> reason;  // nothing: the run goes on
  };
  // A limit equal to the script's 120 bytes is enough, and a limit of 0 counts as a limit, unlike
  // no limit at all. Of the failures to reserve, noSpace stops the run; with `unsupported` or `io`
  // it goes on without the room.
  const Case cases[] = {
      {std::nullopt, FileCause::noSpace,
       "out.sbs: No space left on device (no room for the script's 120 bytes)"},
      {99, std::nullopt,
       "out.sbs: the script (120 bytes) is larger than the file size limit (99 bytes)"},
      {0, std::nullopt,
       "out.sbs: the script (120 bytes) is larger than the file size limit (0 bytes)"},
      {120, std::nullopt, std::nullopt},
      {std::nullopt, FileCause::unsupported, std::nullopt},
      {std::nullopt, FileCause::io, std::nullopt},
  };
  for (const Case& c : cases) {
    Folder folder;
    folder.make("out.sbs", "old");
    folder.sizeLimit = c.limit;
    if (c.reserveFailure) {
      folder.failures.emplace("reserve", FileFailure(*c.reserveFailure, "No space left on device"));
    }
    auto file = scriptFile(folder);
    file->checkReplaceable();
    file->createNew();
    try {
      file->makeRoom([] { return 120; });
      // The message is evaluated just when the expectation fails, that is when there is a reason,
      // so the empty optional is not read.
      EXPECT_FALSE(c.reason) << *c.reason;
      file->replace().close();
      EXPECT_EQ(folder.files["out.sbs"], "\x1a");
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::noSpace);
      // A case meant to go on that fails all the same is compared with "none", and so shows up as
      // a mismatch.
      EXPECT_EQ(failure.reason(), c.reason.value_or("none"));
      EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
      EXPECT_EQ(folder.files["out.sbs"], "old");
      // The failed makeRoom() has already removed the new file, so the rename cannot be made
      // afterwards.
      EXPECT_THROW(file->replace(), FileFailure);
    }
  }
}

TEST(ScriptFile, ANewFileNotInPlaceIsRemovedOnEveryEnding) {
  Folder folder;
  folder.make("out.sbs", "old");
  {
    // The inner block ends the file's life before replace() was called, as an early end of the run
    // would; its destructor has to remove the temporary file.
    auto file = scriptFile(folder);
    file->checkReplaceable();
    file->createNew();
    EXPECT_EQ(folder.files.size(), 2u);
  }
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  EXPECT_EQ(folder.files["out.sbs"], "old");
}

}  // namespace
}  // namespace cmdwrap
