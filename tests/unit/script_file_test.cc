#include "script/script_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/random_bytes.h"

namespace cmdwrap {
namespace {

// A folder in memory and the primitives on it, for the output "out.sbs".
// Every call is recorded; any one of them can be made to fail.
struct Folder {
  std::map<std::string, std::string> files;       // name -> bytes
  std::map<std::string, EntryIdentity> identity;  // name -> the file it is
  std::vector<std::string> calls;
  // The primitive that fails, and how: a thrown failure for the steps that
  // throw, a returned one for the others.
  std::map<std::string, FileFailure> failures;
  // A write that fails first writes this many of its bytes (never all).
  std::size_t partialBytes = 0;
  // Each failure happens once, then the call works again.
  bool failOnce = false;
  std::uint64_t reserved = 0;
  bool reserveSupported = true;
  std::optional<std::uint64_t> sizeLimit;
  RandomSource random = testing::CountingBytes{};
  std::uint64_t nextIndex = 100;

  void make(const std::string& name, const std::string& bytes) {
    files[name] = bytes;
    identity[name] = {1, nextIndex++};
  }
};

class FakeEntry : public OutputEntry {
 public:
  explicit FakeEntry(Folder& folder) : folder_(folder), found_(folder.files.count("out.sbs") > 0) {}

  bool exists() const override { return found_; }
  EntryIdentity checkReplaceable() override {
    step("checkReplaceable");
    return folder_.identity.at("out.sbs");
  }
  void checkCreatable() override { step("checkCreatable"); }
  bool createExclusive(const std::string& name) override {
    step("createExclusive " + name);
    if (folder_.files.count(name)) return false;
    folder_.make(name, "");
    temporary_ = name;
    open_ = true;
    return true;
  }
  void lockNew() override { step("lockNew"); }
  void keepAttributes() override { step("keepAttributes"); }
  std::optional<EntryIdentity> identify() override {
    step("identify");
    const auto found = folder_.identity.find("out.sbs");
    if (found == folder_.identity.end()) return std::nullopt;
    return found->second;
  }
  void renameOver(bool replacing) override {
    step(replacing ? "renameOver replacing" : "renameOver");
    folder_.files["out.sbs"] = folder_.files.at(temporary_);
    folder_.identity["out.sbs"] = folder_.identity.at(temporary_);
    folder_.files.erase(temporary_);
    folder_.identity.erase(temporary_);
    temporary_ = "out.sbs";
  }
  void removeNew() override {
    folder_.calls.push_back("removeNew");
    if (temporary_.empty()) return;
    folder_.files.erase(temporary_);
    folder_.identity.erase(temporary_);
    temporary_.clear();
    open_ = false;
  }
  std::optional<FileFailure> writeAt(std::uint64_t offset,
                                     std::span<const std::string_view> parts) override {
    std::string bytes;
    for (const std::string_view part : parts) bytes += part;
    folder_.calls.push_back("writeAt " + std::to_string(offset));
    if (!open_) return FileFailure(FileCause::io, "closed");
    const auto failure = returned("writeAt");
    if (failure) bytes.resize(std::min(bytes.size() - 1, folder_.partialBytes));
    std::string& file = folder_.files.at(temporary_);
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
    file.replace(offset, bytes.size(), bytes);
    return failure;
  }
  std::optional<FileFailure> truncate(std::uint64_t size) override {
    folder_.calls.push_back("truncate " + std::to_string(size));
    if (auto failure = returned("truncate")) return failure;
    folder_.files.at(temporary_).resize(size);
    folder_.reserved = std::min(folder_.reserved, size);
    return std::nullopt;
  }
  std::optional<FileFailure> reserve(std::uint64_t bytes) override {
    folder_.calls.push_back("reserve " + std::to_string(bytes));
    if (!folder_.reserveSupported) return FileFailure(FileCause::unsupported, "not here");
    if (auto failure = returned("reserve")) return failure;
    folder_.reserved = bytes;
    return std::nullopt;
  }
  std::optional<FileFailure> close() override {
    folder_.calls.push_back("close");
    open_ = false;
    return returned("close");
  }
  std::optional<std::uint64_t> fileSizeLimit() override { return folder_.sizeLimit; }
  void keepNew() override { step("keepNew"); }
  void removeOld() override {
    step("removeOld");
    folder_.files.erase("out.sbs");
    folder_.identity.erase("out.sbs");
  }
  void copyNewToEntry() override {
    step("copyNewToEntry");
    if (folder_.files.count("out.sbs")) {
      throw FileFailure(FileCause::exists, "out.sbs: File exists");
    }
    folder_.make("out.sbs", folder_.files.at(temporary_));
  }
  void randomBytes(std::span<unsigned char> bytes) override { folder_.random(bytes); }
  std::unique_ptr<LeftoverFolder> leftoverFolder() override { return nullptr; }

 private:
  void step(const std::string& call) {
    folder_.calls.push_back(call);
    const std::string name = call.substr(0, call.find(' '));
    if (const auto failure = folder_.failures.find(name); failure != folder_.failures.end()) {
      throw failure->second;
    }
  }
  std::optional<FileFailure> returned(const std::string& name) {
    const auto found = folder_.failures.find(name);
    if (found == folder_.failures.end()) return std::nullopt;
    const FileFailure failure = found->second;
    if (folder_.failOnce) folder_.failures.erase(found);
    return failure;
  }

  Folder& folder_;
  bool found_;
  std::string temporary_;
  bool open_ = false;
};

std::unique_ptr<ScriptFile> scriptFile(Folder& folder) {
  return std::make_unique<ScriptFile>("out.sbs", std::make_unique<FakeEntry>(folder));
}

// Checks, creates and puts the new file in place.
OutputFile& inPlace(ScriptFile& file) {
  file.checkReplaceable();
  file.createNew();
  return file.replace();
}

std::vector<std::string> names(const Folder& folder) {
  std::vector<std::string> result;
  for (const auto& [name, bytes] : folder.files) result.push_back(name);
  return result;
}

TEST(ScriptFile, TheStepsComeInTheirOrderAndTheOldFileStaysUntilTheRename) {
  Folder folder;
  folder.make("out.sbs", "old");
  auto file = scriptFile(folder);
  ASSERT_TRUE(file->exists());
  file->checkReplaceable();
  file->createNew();
  EXPECT_EQ(names(folder), (std::vector<std::string>{testing::nameNumber(0), "out.sbs"}));
  EXPECT_EQ(folder.files["out.sbs"], "old");
  OutputFile& out = file->replace();
  EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
  out.writeLine("a");
  out.writeLine("");
  out.close();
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
  file.reset();
  EXPECT_EQ(names(folder),
            (std::vector<std::string>{testing::nameNumber(0), testing::nameNumber(1)}));

  Folder full;
  full.random = testing::sameBytes;
  full.make(testing::sameBytesName(), "theirs");
  auto none = scriptFile(full);
  testing::expectNoTemporaryName(*none, "out.sbs");
  EXPECT_EQ(full.files.size(), 1u);
  EXPECT_EQ(
      std::count_if(full.calls.begin(), full.calls.end(),
                    [](const std::string& call) { return call.starts_with("createExclusive"); }),
      temporaryTries);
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
  folder.files.erase("out.sbs");
  folder.identity.erase("out.sbs");
  file->replace().close();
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
    EXPECT_THROW(file->writeLine("x"), FileFailure) << step;
  }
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
    folder.failOnce = c.once;
    folder.partialBytes = 2;
    try {
      out.writeLine("bcd");
      ADD_FAILURE() << "a failed write passed";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::noSpace);
      EXPECT_EQ(failure.reason(), c.reason);
    }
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
  out.finish();
  out.finish();
  out.close();
  out.close();
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");

  Folder failing;
  auto other = scriptFile(failing);
  OutputFile& next = inPlace(*other);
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
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");
  folder.failures.clear();
  EXPECT_NO_THROW(out.close());
  EXPECT_EQ(std::count(folder.calls.begin(), folder.calls.end(), "close"), 1);
}

// The room set aside is given back down to the end of the script, and only
// when there was room set aside.
TEST(ScriptFile, TheRoomSetAsideIsGivenBack) {
  Folder folder;
  auto file = scriptFile(folder);
  file->createNew();
  file->makeRoom(100, [] { return 200; });
  EXPECT_EQ(folder.reserved, 100u);
  OutputFile& out = file->replace();
  out.writeLine("a");
  out.close();
  EXPECT_EQ(folder.reserved, 4u);
  EXPECT_EQ(folder.files["out.sbs"], "a\r\n\x1a");

  Folder plain;
  plain.reserveSupported = false;
  auto other = scriptFile(plain);
  other->createNew();
  other->makeRoom(100, [] { return 100; });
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
  const Case cases[] = {
      {std::nullopt, FileCause::noSpace,
       "out.sbs: No space left on device (no room for the script's 100 bytes)"},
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
      file->makeRoom(100, [] { return 120; });
      EXPECT_FALSE(c.reason) << *c.reason;
      file->replace().close();
      EXPECT_EQ(folder.files["out.sbs"], "\x1a");
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::noSpace);
      EXPECT_EQ(failure.reason(), c.reason.value_or("none"));
      EXPECT_EQ(names(folder), std::vector<std::string>{"out.sbs"});
      EXPECT_EQ(folder.files["out.sbs"], "old");
      EXPECT_THROW(file->replace(), FileFailure);
    }
  }
}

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

TEST(ScriptFile, ANewFileNotInPlaceIsRemovedOnEveryEnding) {
  Folder folder;
  folder.make("out.sbs", "old");
  {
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
