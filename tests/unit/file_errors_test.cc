/*
 * Follows a file failure from its cause to the RuntimeError that reports it. A step and a cause
 * give the error number, and fileError joins it with a position and the failure's own text. The
 * writer tests then run writeScriptFile on a small line table, with fake files that throw at a
 * chosen line or step, and compare what is caught, how far the writing got and which steps ran.
 */
#include "errors/file_errors.h"

#include <gtest/gtest.h>

#include "script/file_writer.h"
#include "script/script.h"
#include "support/fakes.h"

namespace cmdwrap {
namespace {

TEST(FileErrors, EachStepReportsItsNumberForEachCause) {
  struct Case {
    FileStep step;
    FileCause cause;
    int number;
  };
  // The cause alone does not settle the number: noAccess is 75 when the input is opened but 57
  // when it is read, and isFolder is 75 for the input but 63 for the output.
  const Case cases[] = {
      {FileStep::openInput, FileCause::notFound, 63},
      {FileStep::openInput, FileCause::noAccess, 75},
      {FileStep::openInput, FileCause::inUse, 75},
      {FileStep::openInput, FileCause::isFolder, 75},
      {FileStep::openInput, FileCause::badName, 55},
      {FileStep::openInput, FileCause::ambiguous, 55},
      {FileStep::openInput, FileCause::io, 57},
      {FileStep::readInput, FileCause::io, 57},
      {FileStep::readInput, FileCause::noAccess, 57},
      {FileStep::readInput, FileCause::changed, 57},
      {FileStep::checkInput, FileCause::changed, 62},
      {FileStep::checkInput, FileCause::io, 57},
      {FileStep::lookupOutput, FileCause::badName, 55},
      {FileStep::lookupOutput, FileCause::ambiguous, 55},
      {FileStep::lookupOutput, FileCause::io, 57},
      {FileStep::deleteOutput, FileCause::isFolder, 63},
      {FileStep::deleteOutput, FileCause::notFound, 63},
      {FileStep::deleteOutput, FileCause::openHere, 52},
      {FileStep::deleteOutput, FileCause::ambiguous, 55},
      {FileStep::deleteOutput, FileCause::readOnly, 75},
      {FileStep::deleteOutput, FileCause::inUse, 75},
      {FileStep::deleteOutput, FileCause::noAccess, 75},
      {FileStep::deleteOutput, FileCause::io, 75},
      {FileStep::createOutput, FileCause::notFound, 63},
      {FileStep::createOutput, FileCause::isFolder, 63},
      {FileStep::createOutput, FileCause::badName, 55},
      {FileStep::createOutput, FileCause::noAccess, 75},
      {FileStep::createOutput, FileCause::noSpace, 67},
      {FileStep::createOutput, FileCause::exists, 58},
      {FileStep::createOutput, FileCause::io, 57},
      {FileStep::writeOutput, FileCause::noSpace, 67},
      {FileStep::writeOutput, FileCause::io, 57},
      {FileStep::writeClosingByte, FileCause::noSpace, 67},
      {FileStep::closeFile, FileCause::noSpace, 67},
      {FileStep::closeFile, FileCause::io, 57},
      {FileStep::readClipboard, FileCause::unreachable, 521},
      {FileStep::readClipboard, FileCause::unconvertible, 460},
      {FileStep::writeClipboard, FileCause::unreachable, 521},
      {FileStep::writeClipboard, FileCause::unconvertible, 460},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumber(c.step, c.cause), c.number)
        << static_cast<int>(c.step) << " " << static_cast<int>(c.cause);
    const RuntimeError error = fileError(c.step, 28, FileFailure(c.cause, "x.sbs: why"));
    // The position is passed through unchanged and plays no part in choosing the number.
    EXPECT_EQ(error.position(), 28u);
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.reason(), "x.sbs: why");
  }
}

// An output file that fails at a chosen line, or at its closing byte.
class FailingOutput : public OutputFile {
 public:
  explicit FailingOutput(int failAtLine) : failAtLine_(failAtLine) {}
  void writeLine(std::string_view) override {
    // The counter goes up before the comparison, so lines count from 1 and a failAtLine_ of 0
    // never matches here; it selects finish() instead.
    if (++lines == failAtLine_) throw FileFailure(FileCause::noSpace, "out.sbs: full");
  }
  void finish() override {
    // Counted before the throw, so that a failing call shows up as well.
    ++closes;
    if (failAtLine_ == 0) throw FileFailure(FileCause::noSpace, "out.sbs: full");
  }
  void close() override {}
  int lines = 0;
  int closes = 0;

 private:
  int failAtLine_;
};

// Replaces just the output file; the lookup and the steps of the output's place come from the fake
// it derives from.
class FailingFiles : public testing::FakeFileSystem {
 public:
  explicit FailingFiles(int failAtLine) : out(failAtLine) {}
  OutputFile& outputFile() override { return out; }
  FailingOutput out;
};

TEST(FileWriter, AFullDiskIsReportedAtTheLineBeingWritten) {
  // Three command lines: the script has 7 lines; 0 fails at the closing byte.
  const std::pair<int, unsigned> cases[] = {{1, 25}, {2, 26}, {3, 28}, {5, 28},
                                            {6, 30}, {7, 31}, {0, 32}};
  for (const auto& [failAt, position] : cases) {
    LineTable table;
    table.lineCount = 3;
    // The source lines are numbered from 1, so the last index equals lineCount.
    for (int k = 1; k <= 3; ++k) table.sourceLines[k] = "x";
    testing::FakeDisplay display;
    Console console(display);
    FailingFiles files(failAt);
    NoInterrupts none;
    try {
      writeScriptFile(table, "out.sbs", console, files, none);
      // Reached only if the failure was swallowed on the way.
      ADD_FAILURE() << failAt;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), position) << failAt;
      EXPECT_EQ(error.number(), 67);
    }
    // After a failed line the closing byte must not be tried; the one call expected is the one
    // that itself fails.
    EXPECT_EQ(files.out.closes, failAt == 0 ? 1 : 0) << failAt;
  }
}

TEST(FileWriter, TheOldOutputIsCheckedThenTheNewFileCreatedAndPutInItsPlace) {
  // A failing step of the output's place, and where it is reported: the
  // checks and the replacing of an old file where it would be deleted, the
  // new file where it would be created, a rename into an empty name too.
  struct Case {
    bool exists;
    const char* failingStep;  // "" for none
    std::vector<std::string> steps;
    unsigned position;
  };
  // An old file adds the check at the front and changes where a failing replace is reported: 21
  // with an old file, 24 without. The steps end at the one that fails, since nothing may run after
  // it.
  const Case cases[] = {
      {true, "", {"check", "create", "room", "replace"}, 0},
      {false, "", {"create", "room", "replace"}, 0},
      {true, "check", {"check"}, 21},
      {true, "create", {"check", "create"}, 24},
      {true, "room", {"check", "create", "room"}, 24},
      {true, "replace", {"check", "create", "room", "replace"}, 21},
      {false, "create", {"create"}, 24},
      {false, "room", {"create", "room"}, 24},
      {false, "replace", {"create", "room", "replace"}, 24},
  };
  for (const Case& c : cases) {
    LineTable table;
    table.lineCount = 1;
    table.sourceLines[1] = "x";
    testing::FakeDisplay display;
    Console console(display);
    testing::FakeFileSystem files;
    files.place.found = c.exists;
    if (*c.failingStep != '\0') {
      files.place.failure.emplace(c.failingStep, FileFailure(FileCause::inUse, "out.sbs: why"));
    }
    NoInterrupts none;
    try {
      writeScriptFile(table, "out.sbs", console, files, none);
      // No exception came, which is right only for the rows without a failing step; their position
      // is 0.
      EXPECT_EQ(c.position, 0u) << c.failingStep;
      EXPECT_EQ(files.output.finishes, 1);
      EXPECT_EQ(files.output.closes, 1);
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), c.position) << c.failingStep;
      EXPECT_EQ(error.number(), 75);
      EXPECT_EQ(error.reason(), "out.sbs: why");
      // Even a failing replace finds no text in the output, so the whole sequence must come before
      // the first script line is written.
      EXPECT_EQ(files.output.text, "") << c.failingStep;
    }
    // The name is looked up exactly once, whether or not a step fails later.
    EXPECT_EQ(files.found, std::vector<std::string>{"out.sbs"});
    EXPECT_EQ(files.place.steps, c.steps) << c.exists << c.failingStep;
  }
}

TEST(FileWriter, AFailedCloseIsReportedWithTheCommandLines) {
  class FailingClose : public testing::FakeFileSystem {
   public:
    // Keeps the fake's writing and its count of finishes, so that close is the one call that
    // fails.
    class Output : public testing::FakeFileSystem::Output {
     public:
      void close() override { throw FileFailure(FileCause::io, "out.sbs: Input/output error"); }
    };
    OutputFile& outputFile() override { return out; }
    Output out;
  };
  LineTable table;
  table.lineCount = 1;
  table.sourceLines[1] = "x";
  testing::FakeDisplay display;
  Console console(display);
  FailingClose files;
  NoInterrupts none;
  try {
    writeScriptFile(table, "out.sbs", console, files, none);
    ADD_FAILURE() << "a failed close went unreported";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 28u);
    EXPECT_EQ(error.number(), 57);
    EXPECT_EQ(error.reason(), "out.sbs: Input/output error");
  }
  // The closing byte was written once, although the close failed.
  EXPECT_EQ(files.out.finishes, 1);
}

}  // namespace
}  // namespace cmdwrap
