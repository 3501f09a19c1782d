#include "table/file_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"

namespace cmdwrap {
namespace {

using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::MemoryInput;

class FileReaderTest : public ::testing::Test {
 protected:
  std::vector<std::string> read(std::string bytes) {
    files.input = MemoryInput(std::move(bytes));
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    return std::vector<std::string>(table.sourceLines.begin() + 1,
                                    table.sourceLines.begin() + 1 + table.lineCount);
  }
  RuntimeError failure(std::string bytes, std::optional<std::size_t> failAt = std::nullopt) {
    files.input = MemoryInput(std::move(bytes), failAt);
    try {
      readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    } catch (const RuntimeError& error) {
      return error;
    }
    ADD_FAILURE() << "no run-time error";
    return RuntimeError(0, 0, "");
  }

  FakeDisplay display;
  Console console{display};
  FakeFileSystem files;
  NoInterrupts interrupts;
  LineTable table;
};

using Lines = std::vector<std::string>;

TEST_F(FileReaderTest, LineEndsAndSpecialBytes) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const std::string z(1, '\x1a');
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"", {}},
      {z, {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\n\r\n", {"A", ""}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"x\ry", {"x", "y"}},
      {"x\ny", {"x\ny"}},
      {"x\r", {"x"}},
      {"a" + nul + "b", {"ab"}},
      {"A\r\n" + z, {"A"}},
      {"A" + z, {"A"}},
      {"a" + z + "b", {"a" + z + "b"}},
      {z + z, {z}},
      {"a\tb \r\n", {"a\tb "}},
      {"\x93\xfa\x96\x7b\r\n", {"\x93\xfa\x96\x7b"}},  // 日本: bytes pass as they are
      {"\r\n", {""}},
      {"\n", {"\n"}},
      {nul + "\r\n", {""}},
  };
  for (const Case& c : cases) {
    table = LineTable();
    EXPECT_EQ(read(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(FileReaderTest, PrintsTheStatusLinesFirst) {
  read("x");
  EXPECT_EQ(console.screen().rowText(0), "I:in.sps");
  EXPECT_EQ(console.screen().rowText(1), "O:out.sbs");
  EXPECT_EQ(files.opened, std::vector<std::string>{"in.sps"});
}

TEST_F(FileReaderTest, LongLinesAndBlockBoundaries) {
  const std::string longest(LineTable::maxLineBytes, 'q');
  EXPECT_EQ(read(longest + "\r\nz"), (Lines{longest, "z"}));
  // NUL bytes do not count towards the length.
  EXPECT_EQ(read(longest + std::string(3, '\0')), Lines{longest});
  // A CR LF split across the reader's blocks still ends one line.
  // The CR is the last byte of the first block, the LF the first of the next.
  const std::string second(65535 - (longest.size() + 2), 'b');
  EXPECT_EQ(read(longest + "\r\n" + second + "\r\nc"), (Lines{longest, second, "c"}));
}

TEST_F(FileReaderTest, Failures) {
  const RuntimeError tooLong = failure(std::string(LineTable::maxLineBytes + 1, 'q'));
  EXPECT_EQ(tooLong.position(), 94u);
  EXPECT_EQ(tooLong.number(), 15);

  std::string lines;
  for (int i = 0; i < 2001; ++i) lines += "l\r\n";
  const RuntimeError full = failure(lines);
  EXPECT_EQ(full.position(), 94u);
  EXPECT_EQ(full.number(), 9);

  const RuntimeError readFails = failure("abc\r\ndef", 2);
  EXPECT_EQ(readFails.position(), 94u);
  EXPECT_EQ(readFails.number(), 57);

  // The one byte ahead of the end-of-file test cannot be read.
  const RuntimeError peekFails = failure("abc\r\nd", 5);
  EXPECT_EQ(peekFails.position(), 92u);
  EXPECT_EQ(peekFails.number(), 57);
}

TEST_F(FileReaderTest, TwoThousandLinesFit) {
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "l" + std::to_string(i) + "\r\n";
  EXPECT_EQ(read(lines).size(), 2000u);
  EXPECT_EQ(table.sourceLines[2000], "l1999");
}

TEST_F(FileReaderTest, OpenFailuresGetTheirNumbers) {
  struct Case {
    FileCause cause;
    int number;
  };
  const Case cases[] = {{FileCause::notFound, 63},
                        {FileCause::noAccess, 75},
                        {FileCause::isFolder, 75},
                        {FileCause::badName, 55}};
  for (const Case& c : cases) {
    files.openFailure = FileFailure(c.cause, 1, "in.sps: why");
    const RuntimeError error = failure("");
    EXPECT_EQ(error.position(), 90u);
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.reason(), "in.sps: why");
  }
}

TEST_F(FileReaderTest, UnusableNamesAreRefusedBeforeOpening) {
  for (const std::string& name : {std::string("a*.sps"), std::string(261, 'n')}) {
    try {
      readInputFile(table, name, "", console, files, interrupts);
      ADD_FAILURE() << name;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), 90u);
      EXPECT_EQ(error.number(), 55);
    }
  }
  EXPECT_TRUE(files.opened.empty());
}

}  // namespace
}  // namespace cmdwrap
