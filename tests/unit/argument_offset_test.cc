#include "windows_rules/argument_offset.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdwrap {
namespace {

TEST(ProgramName, TheArgumentTextFollowsTheProgramsName) {
  struct Case {
    std::string commandLine;
    std::string arguments;
  };
  const Case cases[] = {
      {"cmdwrap /Iin.sps /Oout.sbs", "/Iin.sps /Oout.sbs"},
      {"\"C:\\Program Files\\cmdwrap.exe\" /Iin.sps", "/Iin.sps"},
      // The closing quote ends the name even without a blank after it.
      {"\"cmdwrap\"/Iin.sps", "/Iin.sps"},
      // Without a blank, an option is part of an unquoted name.
      {"cmdwrap/Iin.sps", ""},
      // Every byte 1..32 after the name goes: blanks, tabs, control bytes.
      {"cmdwrap \t\x01\x1f /Iin.sps  ", "/Iin.sps  "},
      // The rest stays as typed, quotes and all.
      {"cmdwrap \"/Imy file.sps\" /O\"out.sbs\"", "\"/Imy file.sps\" /O\"out.sbs\""},
      {"cmdwrap", ""},
      {"", ""},
      {"\"", ""},
      // A quoted name without its closing quote takes the whole line.
      {"\"C:\\cmdwrap.exe /Iin.sps", ""},
      {"\"\" /Iin.sps", "/Iin.sps"},
      // Double-byte names: no trail byte is 32 or below, or a quote.
      {"\x83v\x83\x8d /I\x93\xfc.sps", "/I\x93\xfc.sps"},
      {"\"\x95\\\" ?", "?"},
  };
  for (const Case& c : cases) {
    const std::string_view line = c.commandLine;
    EXPECT_EQ(line.substr(argumentOffset(line)), c.arguments) << c.commandLine;
  }
}

}  // namespace
}  // namespace cmdwrap
