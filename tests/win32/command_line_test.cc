// The Windows command line: converted to code page 932 strictly, the
// program's name skipped, the rest taken as typed.
#include "system/win32/command_line.h"

#include <gtest/gtest.h>

namespace cmdwrap::win32 {
namespace {

TEST(Win32CommandLine, TheArgumentsAsTyped) {
  struct Case {
    std::wstring commandLine;
    std::string arguments;
  };
  const Case cases[] = {
      {L"\"Z:\\build\\cmdwrap.exe\" /Iin.sps /Oout.sbs", "/Iin.sps /Oout.sbs"},
      {L"cmdwrap   /Imy file.sps", "/Imy file.sps"},
      {L"cmdwrap \"/Imy file.sps\"", "\"/Imy file.sps\""},
      {L"cmdwrap/Iin.sps", ""},
      {L"\"cmdwrap\"/Iin.sps", "/Iin.sps"},
      // 週次.sps, 使用法 in code page 932.
      {L"cmdwrap /I\u9031\u6b21.sps \u4f7f\u7528\u6cd5", "/I\x8fT\x8e\x9f.sps \x8eg\x97p\x96@"},
      // Characters code page 932 holds though they are not Japanese.
      {L"cmdwrap /I\u03b1\u0436.sps", "/I\x83\xbf\x84w.sps"},
  };
  for (const Case& c : cases) {
    const ArgumentText text = argumentText(c.commandLine);
    ASSERT_TRUE(text.text.has_value()) << text.problem;
    EXPECT_EQ(*text.text, c.arguments);
  }
}

TEST(Win32CommandLine, ACharacterCodePage932CannotHoldIsRefusedInAName) {
  struct Case {
    std::wstring commandLine;
    std::string named;  // the character the refusal names
  };
  const Case cases[] = {
      {L"cmdwrap /Icaf\u00e9.sps /Oout.sbs", "U+00E9"},
      {L"cmdwrap /Iin.sps /O\u00e0.sbs", "U+00E0"},  // no best fit to "a"
      {L"cmdwrap /Iin.sps /Oout\U0001F600.sbs", "U+1F600"},
      {L"cmdwrap /Iin\xD800.sps", "U+D800"},  // a lone surrogate
      // One blank away from a name is still in it, once trimmed around it.
      {L"cmdwrap /Iin.sps \u00e9", "U+00E9"},
      // Of several, the one in the name is named.
      {L"cmdwrap \u00fc /Iin\u00e9.sps", "U+00E9"},
  };
  for (const Case& c : cases) {
    const ArgumentText text = argumentText(c.commandLine);
    EXPECT_FALSE(text.text.has_value());
    EXPECT_NE(text.problem.find(c.named), std::string::npos) << text.problem;
    EXPECT_NE(text.problem.find("nothing was done"), std::string::npos) << text.problem;
  }
}

TEST(Win32CommandLine, ACharacterOutsideTheNamesIsIgnored) {
  const std::wstring commandLines[] = {
      L"\"C:\\caf\u00e9\\cmdwrap.exe\" /Iin.sps",  // the program's own folder
      L"C:\\caf\u00e9\\cmdwrap.exe /Iin.sps",
      L"cmdwrap caf\u00e9 /Iin.sps",  // text before the first option
      L"cmdwrap caf\u00e9",           // no option: the clipboard both ways
      L"cmdwrap /Icaf\u00e9.sps ?",   // the usage text names no file
  };
  for (const std::wstring& line : commandLines) {
    const ArgumentText text = argumentText(line);
    EXPECT_TRUE(text.text.has_value()) << text.problem;
  }
}

}  // namespace
}  // namespace cmdwrap::win32
