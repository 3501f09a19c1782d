#include "platform/file_errors.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "script/file_writer.h"
#include "script/script.h"

namespace cmdwrap {
namespace {

TEST(FileErrors, EachStepReportsItsNumberForEachCause) {
  constexpr int platform = 1234;  // what the platform assigned: used where the cause says nothing
  struct Case {
    FileStep step;
    FileCause cause;
    int number;
  };
  const Case cases[] = {
      {FileStep::openInput, FileCause::notFound, 63},
      {FileStep::openInput, FileCause::noAccess, 75},
      {FileStep::openInput, FileCause::inUse, 75},
      {FileStep::openInput, FileCause::isFolder, 75},
      {FileStep::openInput, FileCause::badName, 55},
      {FileStep::openInput, FileCause::io, platform},
      {FileStep::readInput, FileCause::io, platform},
      {FileStep::readInput, FileCause::noAccess, platform},
      {FileStep::lookupOutput, FileCause::badName, platform},
      {FileStep::deleteOutput, FileCause::isFolder, 63},
      {FileStep::deleteOutput, FileCause::notFound, 63},
      {FileStep::deleteOutput, FileCause::openHere, 52},
      {FileStep::deleteOutput, FileCause::readOnly, 75},
      {FileStep::deleteOutput, FileCause::inUse, 75},
      {FileStep::deleteOutput, FileCause::noAccess, 75},
      {FileStep::deleteOutput, FileCause::io, 75},
      {FileStep::createOutput, FileCause::notFound, 63},
      {FileStep::createOutput, FileCause::isFolder, 63},
      {FileStep::createOutput, FileCause::badName, 55},
      {FileStep::createOutput, FileCause::noAccess, 75},
      {FileStep::createOutput, FileCause::noSpace, 67},
      {FileStep::createOutput, FileCause::exists, platform},
      {FileStep::writeOutput, FileCause::noSpace, 67},
      {FileStep::writeOutput, FileCause::io, platform},
      {FileStep::closeOutput, FileCause::noSpace, 67},
  };
  for (const Case& c : cases) {
    const FileFailure failure(c.cause, platform, "x.sbs: why");
    EXPECT_EQ(errorNumber(c.step, failure), c.number)
        << static_cast<int>(c.step) << " " << static_cast<int>(c.cause);
    const RuntimeError error = fileError(c.step, 28, failure);
    EXPECT_EQ(error.position(), 28u);
    EXPECT_EQ(error.reason(), "x.sbs: why");
  }
}

// An output file that fails at a chosen line, or at its closing byte.
class FailingOutput : public OutputFile {
 public:
  explicit FailingOutput(int failAtLine) : failAtLine_(failAtLine) {}
  void writeLine(std::string_view) override {
    if (++lines == failAtLine_) throw FileFailure(FileCause::noSpace, 28, "out.sbs: full");
  }
  void close() override {
    ++closes;
    if (failAtLine_ == 0) throw FileFailure(FileCause::noSpace, 28, "out.sbs: full");
  }
  int lines = 0;
  int closes = 0;

 private:
  int failAtLine_;
};

class FailingFiles : public testing::FakeFileSystem {
 public:
  explicit FailingFiles(int failAtLine) : out(failAtLine) {}
  OutputFile& create(const std::string&) override { return out; }
  FailingOutput out;
};

TEST(FileWriter, AFullDiskIsReportedAtTheLineBeingWritten) {
  // Three command lines: the script has 7 lines; 0 fails at the closing byte.
  const std::pair<int, unsigned> cases[] = {{1, 25}, {2, 26}, {3, 28}, {5, 28},
                                            {6, 30}, {7, 31}, {0, 32}};
  for (const auto& [failAt, position] : cases) {
    LineTable table;
    table.lineCount = 3;
    for (int k = 1; k <= 3; ++k) table.sourceLines[k] = "x";
    testing::FakeDisplay display;
    Console console(display);
    FailingFiles files(failAt);
    NoInterrupts none;
    try {
      writeScriptFile(table, "out.sbs", console, files, none);
      ADD_FAILURE() << failAt;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), position) << failAt;
      EXPECT_EQ(error.number(), 67);
    }
    EXPECT_EQ(files.out.closes, failAt == 0 ? 1 : 0) << failAt;
  }
}

}  // namespace
}  // namespace cmdwrap
