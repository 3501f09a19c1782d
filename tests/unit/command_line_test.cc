#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

// The bytes this test binary's thread allocates while a test counts them:
// the work of a text function shows in what it copies.
namespace {
thread_local bool countingAllocations = false;
thread_local std::size_t allocatedBytes = 0;
}  // namespace

// The replacements take their memory from malloc and give it back to free,
// which some compilers take for a mismatch once they inline them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (countingAllocations) allocatedBytes += size;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace cmdwrap {
namespace {

struct Case {
  std::string_view arguments;
  std::string_view input;
  std::string_view output;
};

TEST(CommandLine, NamesAreCutFromTheOptions) {
  const Case cases[] = {
      {"", "", ""},
      {"/Iin.sps /Oout.sbs", "in.sps", "out.sbs"},
      {"/oout.sbs /iin.sps", "in.sps", "out.sbs"},
      {"/IIn.SPS", "in.sps", ""},
      {"/i   my file.sps  ", "my file.sps", ""},
      {"in.sps", "", ""},
      {"/i", "", ""},
      {"/Oout.sbs /i", "", "out.sbs"},
      {"/i\"my file.sps\"", "\"my file.sps\"", ""},
      {"/Oc:/data/out.sbs /Iin.sps", "in.sps", "c:/data/out.sbs"},
      {"/Oout/index.sbs", "ndex.sbs", "out"},
      {"/ix/oy", "x", "y"},
      {"/i/o", "", ""},
      {"foo /Iin.sps", "in.sps", ""},
      {"/Oout.sbs", "", "out.sbs"},
      {"/ia/ib", "a/ib", ""},  // only the first /i counts
      {"\x81\x40/Iin.sps\x81\x40", "in.sps", ""},
      {"/i\x81\x40"
       "a b\x81\x40 /o",
       "a b", ""},
      {"\t/Iin.sps", "in.sps", ""},  // a tab is no blank, but text before an option is ignored
      {"/Iin.sps\t", "in.sps\t", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_FALSE(line.showUsage) << c.arguments;
    EXPECT_EQ(line.inputName, c.input) << c.arguments;
    EXPECT_EQ(line.outputName, c.output) << c.arguments;
  }
}

TEST(CommandLine, QuestionMarkAnywhereAsksForUsage) {
  for (std::string_view arguments : {"?", "/?", "/Iin?.sps", "/Iin.sps /Oout.sbs ?"}) {
    EXPECT_TRUE(parseCommandLine(arguments).showUsage) << arguments;
  }
  // 0x81 0x3F is one character, not a question mark.
  EXPECT_FALSE(parseCommandLine("/I\x81?.sps").showUsage);
}

TEST(CommandLine, DoubleByteCharactersKeepTheirBytes) {
  // 表 (0x95 0x5C) and ア (0x83 0x41), whose second bytes are \ and A.
  const CommandLine line = parseCommandLine(
      "/I\x95\\\x83"
      "A.SPS");
  EXPECT_EQ(line.inputName,
            "\x95\\\x83"
            "A.sps");
  // ノ (0x83 0x6D) then "i": the "/" would need to start a character.
  EXPECT_EQ(parseCommandLine("/Ox\x83/iy").outputName, "x\x83/iy");
}

TEST(CommandLine, TheFirstMarkThatEndsUpInAName) {
  const std::string mark(1, cp932::unconvertibleMark);
  struct MarkCase {
    std::string arguments;
    std::optional<std::size_t> first;
  };
  const MarkCase cases[] = {
      {"/Iin.sps", std::nullopt},
      {mark + " /Iin.sps", std::nullopt},  // before the options: ignored
      {mark + mark + " /Ia" + mark + ".sps", 2},
      {"/Ia.sps /O" + mark, 0},
      {"/O" + mark + " /Ia" + mark, 0},
      {"/Oout " + mark + "x /Iin", 0},  // inside the output's name, before /i
      {mark + " /Ia" + mark + " ?", std::nullopt},  // the usage text names no file
      {"\x81\x40" + mark + "/Iin", std::nullopt},  // after an ideographic blank, before /i
      {"/I\x81" + mark + "/O" + mark, 0},  // a lead byte takes the first as its second byte
  };
  for (const MarkCase& c : cases) {
    EXPECT_EQ(firstMarkInNames(c.arguments), c.first) << c.arguments;
  }
}

// However many marks the command line holds, finding the first one in a
// name copies the text a fixed number of times: its work grows with its
// length, not with its square.
TEST(CommandLine, FindingTheMarksTakesWorkInProportionToTheText) {
  for (const std::size_t marks : {1000u, 8000u}) {
    const std::string text = std::string(marks, cp932::unconvertibleMark) + " /Iin.sps /Oout.sbs";
    allocatedBytes = 0;
    countingAllocations = true;
    const std::optional<std::size_t> first = firstMarkInNames(text);
    countingAllocations = false;
    EXPECT_FALSE(first.has_value());
    EXPECT_LE(allocatedBytes, 8 * text.size()) << marks << " marks";
  }
}

}  // namespace
}  // namespace cmdwrap
