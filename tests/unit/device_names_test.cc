/*
 * Checks which names Windows would open as a device: the last part of the path decides, in upper
 * or lower case, unless a device prefix does.
 */
#include "windows_rules/device_names.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdwrap::win32 {
namespace {

TEST(DeviceNames, TheNamesThatOpenADevice) {
  const char* const devices[] = {
      "con",    "CON",     "con.sbs",    "Con.Txt.sbs", "con .sbs",  "con:",
      "prn",    "aux",     "nul",        "nul.sps",     "com1",      "COM9.sbs",
      "lpt1",   "lpt9.x",  "sub\\con",   "c:\\a\\nul",  "a/aux.sbs", "c:con",
      "conin$", "CONOUT$", "\\\\.\\nul", "\\\\.\\c:",   "//./com1",
  };
  for (const char* name : devices) EXPECT_TRUE(namesDevice(name)) << name;
}

TEST(DeviceNames, OrdinaryFileNames) {
  // An extension does not hide con, but conin$.x is an ordinary file, and com takes one digit from
  // 1 to 9.
  const char* const files[] = {
      "console.sbs",   "cons", "com0",  "com10",    "lpt",        "comx.sbs",           "xcon",
      "con\\x.sbs",    "nul_", "a.con", "conin$.x", "weekly.sbs", "\\\\?\\c:\\out.sbs", "",
      "\x83R\x83\x93",  // コン
  };
  for (const char* name : files) EXPECT_FALSE(namesDevice(name)) << name;
}

}  // namespace
}  // namespace cmdwrap::win32
