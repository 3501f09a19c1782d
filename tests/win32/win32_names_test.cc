// How names find their files on Windows, through the program's main
// sequence: 8.3 names, case, Japanese names, devices and the lookup.
#include <gtest/gtest.h>
#include <windows.h>

#include "system/win32/file_names.h"
#include "win32/win32_folder.h"

namespace cmdwrap::win32 {
namespace {

TEST_F(Win32Files, TheInputByItsShortName) {
  folder.write("a long input name.sps", fixture("weekly.sps"));
  const std::string entry = shortName("a long input name.sps");
  if (entry.empty()) GTEST_SKIP() << "the file system gives no 8.3 names";
  expectFailure("8.3 name of the input", "/Ia long input name.sps /O" + entry, 21, 52);
  EXPECT_EQ(folder.read("a long input name.sps"), fixture("weekly.sps"));
}

// The script takes the place of the entry a short name finds, under that
// entry's own name; the screen and the report show the name as typed.
TEST_F(Win32Files, AShortNameReplacesTheLongNamedFile) {
  folder.write("longoutputname.sbs", "old script");
  const std::string entry = shortName("longoutputname.sbs");
  if (entry.empty()) GTEST_SKIP() << "the file system gives no 8.3 names";
  const std::vector<std::wstring> before = folder.entries();
  const Result result = runWith("/Iin.sps /O" + entry);
  EXPECT_EQ(result.outcome, Outcome::success) << result.report << " " << result.reason;
  EXPECT_EQ(folder.read("longoutputname.sbs"), fixture("weekly.sbs"));
  EXPECT_EQ(folder.entries(), before);  // no file named after the short name
  const std::string typed = lowerCase(entry);
  EXPECT_NE(std::find(result.shown.begin(), result.shown.end(), outputLabel + typed),
            result.shown.end());

  // A failure names the file as typed, too.
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.name("longoutputname.sbs")).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  const Result readOnly = runWith("/Iin.sps /O" + entry);
  EXPECT_EQ(readOnly.report, reportLine(21, 75));
  EXPECT_EQ(readOnly.reason.substr(0, typed.size() + 1), typed + ":") << readOnly.reason;
  EXPECT_EQ(folder.read("longoutputname.sbs"), fixture("weekly.sbs"));
  EXPECT_EQ(folder.entries(), before);
}

// An old output that differs from the name only by case keeps its own name.
TEST_F(Win32Files, AnOldOutputKeepsItsOwnName) {
  folder.write("Report.SBS", "old script");
  const Result result = runWith("/Iin.sps /Oreport.sbs");
  EXPECT_EQ(result.outcome, Outcome::success) << result.report << " " << result.reason;
  const std::vector<std::wstring> names = folder.entries();
  EXPECT_NE(std::find(names.begin(), names.end(), L"Report.SBS"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), L"report.sbs"), names.end());
  EXPECT_EQ(folder.read("Report.SBS"), fixture("weekly.sbs"));
}

TEST_F(Win32Files, ADeviceNameIsNoOutputFile) {
  const char* const devices[] = {"con",    "con.sbs",  "nul",        "aux.txt",
                                 "prn",    "com1",     "com9.sbs",   "lpt1",
                                 "lpt9.x", "con .sbs", "\\\\.\\nul", "folder.sbs\\con.sbs",
                                 "conout$"};
  for (const char* device : devices) {
    expectFailure(device, std::string("/Iin.sps /O") + device, 24, 63);
  }
}

TEST_F(Win32Files, JapaneseNames) {
  const std::string input = "\x8fT\x8e\x9f.sps";      // 週次.sps
  const std::string output = "\x8c\x8b\x89\xca.sbs";  // 結果.sbs
  folder.write(input, fixture("weekly.sps"));
  const Result result = runWith("/I" + input + " /O" + output);
  EXPECT_EQ(result.outcome, Outcome::success) << result.report;
  EXPECT_EQ(folder.read(output), fixture("weekly.sbs"));
}

TEST_F(Win32Files, TheNewFileGetsTheLowerCaseName) {
  EXPECT_EQ(runWith("/IIN.SPS /ONew.SBS").outcome, Outcome::success);
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide(folder.name("new.sbs")).c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ::FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"new.sbs");
}

TEST_F(Win32Files, TheLookupFindsFoldersAndHiddenEntriesIgnoringCase) {
  folder.write("hidden.sbs", "x");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.name("hidden.sbs")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  Win32FileSystem files;
  EXPECT_TRUE(files.lookup("IN.SPS"));
  EXPECT_TRUE(files.lookup("hid*"));
  EXPECT_TRUE(files.lookup("fold*"));
  EXPECT_TRUE(files.lookup("?n.sps"));
  EXPECT_FALSE(files.lookup("none*"));
  EXPECT_FALSE(files.lookup("nodir\\x.sbs"));
  // A device is found by the system's lookup, but is no entry.
  EXPECT_FALSE(files.lookup("con"));
  EXPECT_FALSE(files.lookup("nul.sbs"));
}

}  // namespace
}  // namespace cmdwrap::win32
