#include "table/file_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/fakes.h"

namespace cmdwrap {
namespace {

using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::MemoryInput;

using Lines = std::vector<std::string>;

// How the reader gets the file's bytes.
enum class Access {
  read,         // through read(), in whatever blocks it takes
  readByBytes,  // through read(), at most 7 bytes at a time
  mapped,       // mapped
};

class FileReaderTest : public ::testing::TestWithParam<Access> {
 protected:
  MemoryInput input(std::string bytes, std::optional<std::size_t> failAt = std::nullopt) {
    MemoryInput file(std::move(bytes), failAt);
    file.mappable = GetParam() == Access::mapped;
    if (GetParam() == Access::readByBytes) file.readSize = 7;
    return file;
  }
  std::vector<std::string> read(std::string bytes) {
    table = LineTable();
    files.input = input(std::move(bytes));
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    return std::vector<std::string>(table.sourceLines.begin() + 1,
                                    table.sourceLines.begin() + 1 + table.lineCount);
  }
  RuntimeError failure(std::string bytes, std::optional<std::size_t> failAt = std::nullopt) {
    return failure(input(std::move(bytes), failAt));
  }
  RuntimeError failure(MemoryInput file) {
    table = LineTable();
    files.input = std::move(file);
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

INSTANTIATE_TEST_SUITE_P(Access, FileReaderTest,
                         ::testing::Values(Access::read, Access::readByBytes, Access::mapped));

TEST_P(FileReaderTest, LineEndsAndSpecialBytes) {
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
    EXPECT_EQ(read(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_P(FileReaderTest, NulBytesAreDroppedWhereverTheyAre) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const auto nuls = [](std::size_t count) { return std::string(count, '\0'); };
  std::string utf16;  // "FREQ x." in UTF-16: every other byte NUL
  for (const char c : std::string("FREQ x.")) utf16 += std::string(1, c) + nuls(1);
  const Case cases[] = {
      {nuls(1), {""}},
      {nuls(3 << 20), {""}},  // longer than a block of the reader
      {"a" + nuls(3 << 20) + "b\r\nc", {"ab", "c"}},
      {nuls(9) + "a\r\n" + nuls(17) + "\r\n" + nuls(5), {"a", "", ""}},
      {"a\r" + nuls(2) + "\nb", {"a", "\nb"}},  // a NUL between CR and LF keeps the LF
      {"ab" + nuls(1) + "\x1a", {"ab"}},
      {"ab\x1a" + nuls(1), {"ab\x1a"}},  // the Ctrl-Z is not the last byte
      {utf16 + "\r" + nuls(1) + "\n" + nuls(1), {"FREQ x.", "\n"}},
      {std::string(5000, 'q') + nuls(70000) + std::string(5000, 'r'),
       {std::string(5000, 'q') + std::string(5000, 'r')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.bytes), c.lines) << ::testing::PrintToString(c.bytes.substr(0, 40));
  }
}

TEST_P(FileReaderTest, PrintsTheStatusLinesFirst) {
  read("x");
  EXPECT_EQ(console.screen().rowText(0), "I:in.sps");
  EXPECT_EQ(console.screen().rowText(1), "O:out.sbs");
  EXPECT_EQ(files.opened, std::vector<std::string>{"in.sps"});
}

TEST_P(FileReaderTest, LongLinesAndBlockBoundaries) {
  const std::string longest(LineTable::maxLineBytes, 'q');
  EXPECT_EQ(read(longest + "\r\nz"), (Lines{longest, "z"}));
  // NUL bytes do not count towards the length.
  EXPECT_EQ(read(longest + std::string(3, '\0')), Lines{longest});
  EXPECT_EQ(read("q" + std::string(100000, '\0') + longest.substr(1)), Lines{longest});
  // A CR LF split across the reader's blocks of 1 MiB still ends one line:
  // the CR is the last byte of the first block, the LF the first of the next.
  const std::string filler(30000, 'f');
  std::string bytes;
  Lines lines;
  for (int i = 0; i < 34; ++i) {
    bytes += filler + "\r\n";
    lines.push_back(filler);
  }
  const std::string last((1 << 20) - 1 - bytes.size(), 'g');
  bytes += last + "\r\nz";
  lines.insert(lines.end(), {last, "z"});
  EXPECT_EQ(read(bytes), lines);
}

TEST_P(FileReaderTest, ALineTooLongOrALineTooManyIsAnInputFailure) {
  const RuntimeError tooLong = failure(std::string(LineTable::maxLineBytes + 1, 'q'));
  EXPECT_EQ(tooLong.position(), 94u);
  EXPECT_EQ(tooLong.number(), 15);

  // One byte too many, after a long run of NUL bytes.
  const RuntimeError tooLongAfterNuls =
      failure(std::string(LineTable::maxLineBytes, 'q') + std::string(3 << 20, '\0') + "q");
  EXPECT_EQ(tooLongAfterNuls.position(), 94u);
  EXPECT_EQ(tooLongAfterNuls.number(), 15);

  std::string lines;
  for (int i = 0; i < 2001; ++i) lines += "l\r\n";
  const RuntimeError full = failure(lines);
  EXPECT_EQ(full.position(), 94u);
  EXPECT_EQ(full.number(), 9);
}

// A file whose lines end in LF (as Linux editors write them) is one line;
// when that is too long, the report says why and how to convert it.
TEST_P(FileReaderTest, ALineTooLongOfLfEndedLinesSaysSo) {
  std::string unix;
  while (unix.size() <= LineTable::maxLineBytes) unix += "FREQ VARIABLES=v0001.\n";
  const RuntimeError error = failure(unix);
  EXPECT_EQ(error.position(), 94u);
  EXPECT_EQ(error.number(), 15);
  EXPECT_EQ(error.reason(),
            "in.sps: line 1 is longer than 32767 bytes: the file's lines end in LF, and only CR "
            "LF or CR ends a line here; convert its line ends to CR LF first (unix2dos, "
            "sed 's/$/\\r/', or an editor's Windows line ends)");
  // Without an LF, or after a line that a CR ended, the length alone.
  EXPECT_EQ(failure(std::string(LineTable::maxLineBytes + 1, 'q')).reason(),
            "in.sps: line 1 is longer than 32767 bytes");
  EXPECT_EQ(failure("FREQ a.\r\n" + unix).reason(), "in.sps: line 2 is longer than 32767 bytes");
}

TEST_P(FileReaderTest, TwoThousandLinesFit) {
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "l" + std::to_string(i) + "\r\n";
  EXPECT_EQ(read(lines).size(), 2000u);
  EXPECT_EQ(table.sourceLines[2000], "l1999");
}

TEST_P(FileReaderTest, TheLargestInputFits) {
  const std::string line(LineTable::maxLineBytes, 'x');
  std::string bytes;
  for (std::size_t i = 0; i < LineTable::maxLines; ++i) bytes += line + "\r\n";
  bytes += "\x1a";
  EXPECT_EQ(read(bytes), Lines(LineTable::maxLines, line));
}

TEST_P(FileReaderTest, AFileThatEndsBeforeItsSizeAtOpeningIsAReadFailure) {
  // Cut inside a line, at a line end, and just before the end-of-file test's
  // byte ahead: always a failure of reading the lines.
  const std::string bytes = "abc\r\ndef\r\ng";
  for (const std::size_t cut : {0u, 2u, 5u, 10u}) {
    MemoryInput file = input(bytes);
    file.endsAt = cut;
    file.shortenedAfterChecks = 0;
    const RuntimeError error = failure(std::move(file));
    EXPECT_EQ(error.position(), 94u) << cut;
    EXPECT_EQ(error.number(), 62) << cut;
    EXPECT_NE(error.reason().find("in.sps: input past end of file"), std::string::npos)
        << error.reason();
    EXPECT_EQ(table.lineCount, 0u);
  }
}

TEST(FileReader, ReadFailuresCarryThePositionOfTheirStep) {
  FakeDisplay display;
  Console console(display);
  FakeFileSystem files;
  NoInterrupts interrupts;
  struct Case {
    std::string bytes;
    std::size_t failAt;
    unsigned position;
  };
  const Case cases[] = {
      {"abc\r\ndef", 2, 94}, {"abc\r\nd", 5, 92},  // the one byte ahead of the end-of-file test
  };
  for (const Case& c : cases) {
    LineTable table;
    files.input = MemoryInput(c.bytes, c.failAt);
    try {
      readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
      ADD_FAILURE() << c.bytes;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), c.position);
      EXPECT_EQ(error.number(), 57);
    }
  }
}

TEST(FileReader, MappedLinesAreViewsOfTheFileUnlessNulBytesWereDropped) {
  FakeDisplay display;
  Console console(display);
  FakeFileSystem files;
  NoInterrupts interrupts;
  LineTable table;
  files.input = MemoryInput(std::string("plain\r\nwith\0nul\r\n", 17));
  files.input.mappable = true;
  readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
  const std::string_view mapped = *files.input.map();
  const auto inFile = [&](std::string_view line) {
    return line.data() >= mapped.data() && line.data() < mapped.data() + mapped.size();
  };
  ASSERT_EQ(table.lineCount, 2u);
  EXPECT_EQ(table.sourceLines[1], "plain");
  EXPECT_TRUE(inFile(table.sourceLines[1]));
  EXPECT_EQ(table.sourceLines[2], "withnul");
  EXPECT_FALSE(inFile(table.sourceLines[2]));
  EXPECT_EQ(table.mappedInput, &files.input);
  // The mapped file was checked once, after its last byte was read.
  EXPECT_EQ(files.input.mappedChecks, 1);
}

TEST(FileReader, AMappedFileFoundShorterAfterReadingIsAReadFailure) {
  FakeDisplay display;
  Console console(display);
  FakeFileSystem files;
  NoInterrupts interrupts;
  LineTable table;
  files.input = MemoryInput("abc\r\ndef");
  files.input.mappable = true;
  files.input.shortenedAfterChecks = 0;
  try {
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    ADD_FAILURE();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.position(), 94u);
    EXPECT_EQ(error.number(), 62);
    EXPECT_EQ(error.reason(), "in.sps: input past end of file");
  }
}

// Counts the checks for a stop at each position, and stops at the given one.
class CountingInterrupts : public Interrupts {
 public:
  void checkpoint(unsigned position) override {
    ++counts[position];
    if (stopAt && counts[position] == stopAt->second && position == stopAt->first) {
      throw Interrupted{position};
    }
  }
  std::map<unsigned, int> counts;
  std::optional<std::pair<unsigned, int>> stopAt;
};

// An input of `size` NUL bytes that holds none of them in memory.
class NulInput : public InputFile {
 public:
  explicit NulInput(std::uint64_t size) : size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t read(char* buffer, std::size_t count) override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at_));
    std::memset(buffer, 0, n);
    at_ += n;
    return n;
  }

 private:
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

class NulFiles : public FakeFileSystem {
 public:
  explicit NulFiles(std::uint64_t size) : nuls(size) {}
  InputFile& openInput(const std::string&) override { return nuls; }
  NulInput nuls;
};

TEST(FileReader, ARunOfNulBytesIsCheckedForStopsBlockByBlock) {
  FakeDisplay display;
  Console console(display);
  // 80 MiB of NUL bytes make one empty line, read in blocks of 1 MiB.
  constexpr std::uint64_t size = std::uint64_t{80} << 20;
  {
    NulFiles files(size);
    CountingInterrupts interrupts;
    LineTable table;
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    EXPECT_EQ(table.lineCount, 1u);
    EXPECT_EQ(table.sourceLines[1], "");
    EXPECT_GE(interrupts.counts[position::readLine], 80);
  }
  // A stop asked for in the middle of the run ends the reading there.
  NulFiles files(size);
  CountingInterrupts interrupts;
  interrupts.stopAt = std::make_pair(position::readLine, 10);
  LineTable table;
  try {
    readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
    ADD_FAILURE() << "not stopped";
  } catch (const Interrupted& stop) {
    EXPECT_EQ(stop.position, position::readLine);
  }
}

TEST(FileReader, OpenFailuresGetTheirNumbers) {
  FakeDisplay display;
  Console console(display);
  FakeFileSystem files;
  NoInterrupts interrupts;
  struct Case {
    FileCause cause;
    int number;
  };
  const Case cases[] = {{FileCause::notFound, 63},
                        {FileCause::noAccess, 75},
                        {FileCause::isFolder, 75},
                        {FileCause::badName, 55}};
  for (const Case& c : cases) {
    files.openFailure = FileFailure(c.cause, "in.sps: why");
    LineTable table;
    try {
      readInputFile(table, "in.sps", "out.sbs", console, files, interrupts);
      ADD_FAILURE();
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.position(), 90u);
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.reason(), "in.sps: why");
    }
  }
}

TEST(FileReader, UnusableNamesAreRefusedBeforeOpening) {
  FakeDisplay display;
  Console console(display);
  FakeFileSystem files;
  NoInterrupts interrupts;
  LineTable table;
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
