#include "app/command_line.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace cmdwrap
