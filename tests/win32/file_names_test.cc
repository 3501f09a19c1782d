// How a name finds its entry on Windows, on the system's own file system
// (under Wine, its emulation of one).
#include "system/win32/file_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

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

// The answers of a folder on a system Wine cannot play: one that says it is
// not case-sensitive (NTFS on Windows), or one that is, each entry with its
// 8.3 name.
class FakeFolder final : public EntrySource {
 public:
  FakeFolder(std::wstring folder, std::vector<Entry> entries, bool caseSensitive)
      : folder_(std::move(folder)), entries_(std::move(entries)), caseSensitive_(caseSensitive) {}

  unsigned long findOne(const std::wstring& path, Entry& found) override {
    asked.push_back(path);
    if (path.rfind(folder_, 0) != 0) return ERROR_PATH_NOT_FOUND;
    const std::wstring name = path.substr(folder_.size());
    for (const Entry& entry : entries_) {
      if (answersTo(entry.name, entry.shortName, name)) {
        found = entry;
        return 0;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  }
  bool mayBeCaseSensitive(const std::wstring&) override { return caseSensitive_; }
  Listing listAll(const std::wstring&) override {
    Listing listing;
    listing.entries = {{L".", L"", FILE_ATTRIBUTE_DIRECTORY},
                       {L"..", L"", FILE_ATTRIBUTE_DIRECTORY}};
    listing.entries.insert(listing.entries.end(), entries_.begin(), entries_.end());
    return listing;
  }

  std::vector<std::wstring> asked;  // the paths findOne was given

 private:
  std::wstring folder_;
  std::vector<Entry> entries_;
  bool caseSensitive_;
};

// An 8.3 name finds the entry under its own long name, by the system's
// answer alone (a folder that is not case-sensitive) and by the look at all
// entries alike: a new file then takes the long-named file's place.
TEST(Win32FileNames, AShortNameFindsTheEntryUnderItsLongName) {
  const std::wstring folder = L"C:\\data\\";
  for (const bool caseSensitive : {false, true}) {
    FakeFolder fake(folder, {{L"longoutputname.sbs", L"LONGOU~1.SBS", FILE_ATTRIBUTE_ARCHIVE}},
                    caseSensitive);
    const NameLookup lookup = findEntries(folder + L"longou~1.sbs", fake);
    ASSERT_EQ(lookup.matches.size(), 1u) << caseSensitive;
    EXPECT_EQ(lookup.matches.front().path, folder + L"longoutputname.sbs") << caseSensitive;
    EXPECT_EQ(placePath(lookup), folder + L"longoutputname.sbs") << caseSensitive;
    EXPECT_EQ(lookup.error, 0u);
  }
}

// The main stream of a file is the file: in.sps::$DATA finds in.sps, which
// Wine, having no streams, cannot show.
TEST(Win32FileNames, TheMainStreamOfAFileIsTheFile) {
  const std::wstring folder = L"C:\\data\\";
  for (const wchar_t* name : {L"in.sps::$DATA", L"in.sps::$data", L"IN.SPS::$Data"}) {
    FakeFolder fake(folder, {{L"in.sps", L"", FILE_ATTRIBUTE_ARCHIVE}}, false);
    const NameLookup lookup = findEntries(folder + name, fake);
    ASSERT_EQ(lookup.matches.size(), 1u) << wideToCp932Lossy(name);
    EXPECT_EQ(lookup.matches.front().path, folder + L"in.sps");
    ASSERT_EQ(fake.asked.size(), 1u);
    EXPECT_EQ(fake.asked.front().find(L':', 2), std::wstring::npos);  // no stream asked for
  }
  EXPECT_EQ(withoutMainStream(L"in.sps::$DATA"), L"in.sps");
  EXPECT_EQ(withoutMainStream(L"in.sps:extra:$DATA"), L"in.sps:extra:$DATA");
  EXPECT_EQ(withoutMainStream(L"in.sps"), L"in.sps");
  EXPECT_EQ(withoutMainStream(L"::$DATA"), L"::$DATA");
}

// A long full path goes to the system in the \\?\ form, which takes any
// length; a short one as it is.
TEST(Win32FileNames, ALongPathTakesTheFormOfAnyLength) {
  const std::wstring longFolder = L"C:\\" + std::wstring(240, L'a') + L"\\";
  const std::wstring longFile = longFolder + L".cmdwrap-12-0.tmp";
  EXPECT_EQ(longPathForm(longFile), L"\\\\?\\" + longFile);
  EXPECT_EQ(longPathForm(L"C:\\data\\out.sbs"), L"C:\\data\\out.sbs");
  const std::wstring share = L"\\\\server\\share\\" + std::wstring(250, L'b');
  EXPECT_EQ(longPathForm(share), L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L'b'));
  const std::wstring already = L"\\\\?\\" + longFile;
  EXPECT_EQ(longPathForm(already), already);
  // Just below the length a folder's path may have, and at it.
  const std::wstring below = L"C:\\" + std::wstring(MAX_PATH - 12 - 4, L'c');
  EXPECT_EQ(longPathForm(below), below);
  EXPECT_EQ(longPathForm(below + L"d"), L"\\\\?\\" + below + L"d");
}

// A name the system takes for a device is no file's.
TEST(Win32FileNames, ANameTheSystemTakesForADeviceIsOne) {
  FakeFolder fake(L"C:\\", {}, false);
  const NameLookup lookup = findEntries(L"\\\\.\\CONOUT$", fake);
  EXPECT_TRUE(lookup.namesDevice);
  EXPECT_TRUE(lookup.matches.empty());
  EXPECT_TRUE(fake.asked.empty());
}

}  // namespace
}  // namespace cmdwrap::win32
