// How a name finds its entry on Windows, on the system's own file system
// (under Wine, its emulation of one).
#include "system/win32/file_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "system/win32/text.h"
#include "win32/support.h"

namespace cmdwrap::win32 {
namespace {

using testing::TempFolder;
using testing::wide;

TEST(Win32FileNames, AnEntryAnswersToItsNamesApartFromCase) {
  struct Case {
    const wchar_t* entry;
    const wchar_t* shortName;
    const wchar_t* name;
    bool answers;
  };
  const Case cases[] = {
      {L"out.sbs", L"", L"out.sbs", true},
      {L"OUT.SBS", L"", L"out.sbs", true},
      {L"Out.Sbs", L"", L"oUT.sBS", true},
      {L"longoutputname.sbs", L"LONG~2MJ.SBS", L"long~2mj.sbs", true},
      {L"longoutputname.sbs", L"LONG~2MJ.SBS", L"LONGOUTPUTNAME.SBS", true},
      {L"\xff21.sbs", L"", L"\xff41.sbs", true},  // full-width A and a
      {L"out.sbs", L"", L"out.sb", false},
      {L"out.sbs", L"", L"out.sbs ", false},
      {L"a.sbs", L"", L"", false},
      {L"\x00e9.sbs", L"", L"e.sbs", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answersTo(c.entry, c.shortName, c.name), c.answers) << wideToCp932Lossy(c.name);
  }
}

TEST(Win32FileNames, TheReportNamesTheEntriesThemselves) {
  EXPECT_EQ(entryNames({{L"C:\\work\\OUT.SBS", 0}, {L"C:\\work\\Out.sbs", 0}}), "OUT.SBS, Out.sbs");
}

// The new file stands under the found entry's own name: an 8.3 name, or one
// in another case, finds the entry but does not rename it.
TEST(Win32FileNames, TheNewFileTakesTheEntrysOwnName) {
  NameLookup lookup;
  lookup.fullPath = L"C:\\work\\long~2mj.sbs";
  EXPECT_EQ(placePath(lookup), L"C:\\work\\long~2mj.sbs");
  lookup.matches.push_back({L"C:\\work\\longoutputname.sbs", FILE_ATTRIBUTE_NORMAL});
  EXPECT_EQ(placePath(lookup), L"C:\\work\\longoutputname.sbs");
}

// Only "nothing there" is an answer; every other failure of a lookup leaves
// it unknown, and the name is then refused with the system's reason.
TEST(Win32FileNames, OnlyNothingThereIsAnAnswer) {
  for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_NO_MORE_FILES,
                            ERROR_INVALID_NAME, ERROR_BAD_NETPATH}) {
    EXPECT_TRUE(foundNothing(error)) << error;
  }
  for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_TOO_MANY_OPEN_FILES,
                            ERROR_SHARING_VIOLATION, ERROR_NETNAME_DELETED, ERROR_CRC}) {
    EXPECT_FALSE(foundNothing(error)) << error;
  }
}

TEST(Win32FileNames, TheEntryANameFinds) {
  TempFolder folder;
  folder.write("Report.SBS", "x");
  folder.write("longoutputname.sbs", "x");
  folder.makeFolder("sub");
  const auto one = [&](const std::string& name) {
    const NameLookup lookup = findEntries(wide(folder.name(name)));
    EXPECT_EQ(lookup.error, 0u) << name;
    EXPECT_EQ(lookup.matches.size(), 1u) << name;
    return lookup.matches.empty() ? std::wstring() : lookup.matches[0].path;
  };
  EXPECT_EQ(one("report.sbs"), folder.path() + L"\\Report.SBS");
  EXPECT_EQ(one("sub\\..\\REPORT.sbs"), folder.path() + L"\\Report.SBS");
  EXPECT_EQ(one("SUB"), folder.path() + L"\\sub");
  wchar_t shortName[MAX_PATH];
  const DWORD length =
      ::GetShortPathNameW((folder.path() + L"\\longoutputname.sbs").c_str(), shortName, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    const std::wstring path(shortName, length);
    const std::wstring entry = path.substr(path.find_last_of(L'\\'));
    ASSERT_NE(entry, L"\\longoutputname.sbs");
    EXPECT_EQ(one(wideToCp932Lossy(entry.substr(1))), folder.path() + L"\\longoutputname.sbs");
  }

  // Nothing, and no doubt about it.
  for (const std::string name : {"none.sbs", "nodir\\x.sbs", "r*.sbs", "report.sbs\\"}) {
    const NameLookup lookup = findEntries(wide(folder.name(name)));
    EXPECT_EQ(lookup.error, 0u) << name;
    EXPECT_TRUE(lookup.matches.empty()) << name;
  }
  EXPECT_TRUE(findEntries(wide(folder.name("sub\\"))).namesFolder);
  EXPECT_TRUE(findEntries(L"C:\\").namesFolder);
  EXPECT_FALSE(findEntries(wide(folder.name("sub"))).namesFolder);
}

}  // namespace
}  // namespace cmdwrap::win32
