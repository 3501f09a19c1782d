// The Windows file services on the system's own file system (under Wine,
// its emulation of one): every failure of reading the input and writing the
// script through the program's main sequence, with its position and error
// number, and the sharing, lookup and closing rules behind them.
#include "system/win32/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>

#include "app/run.h"
#include "system/win32/mapped_view.h"
#include "system/win32/text.h"
#include "support/random_bytes.h"
#include "support/fakes.h"
#include "win32/support.h"

namespace cmdwrap::win32 {
namespace {

using cmdwrap::testing::CountingBytes;
using cmdwrap::testing::nameNumber;
using cmdwrap::testing::sameBytes;
using cmdwrap::testing::sameBytesName;
using testing::fixture;
using testing::InFolder;
using testing::TempFolder;
using testing::wide;

const std::string outputLabel = "\x8fo\x97\xcd\x90\xe6:";  // 出力先:

// "cmdwrap [P行]:エラー[N]" in code page 932.
std::string reportLine(unsigned position, int number) {
  return "cmdwrap [" + std::to_string(position) + "\x8ds]:\x83G\x83\x89\x81[[" +
         std::to_string(number) + "]";
}

class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("in.sps", fixture("weekly.sps"));
    folder.write("old.sbs", "old");
    folder.makeFolder("Folder.sbs");
    ASSERT_FALSE(fixture("weekly.sps").empty());
  }

  struct Result {
    Outcome outcome;
    std::string report;              // the first line of the error report, or ""
    std::string reason;              // its second line, or ""
    std::vector<std::string> shown;  // every line printed, in order
  };

  // The main sequence on the real files of the folder.
  Result runWith(const std::string& arguments) {
    cmdwrap::testing::FakeDisplay display(false);
    Console console(display);
    Win32FileSystem files;
    cmdwrap::testing::FakeClipboard clipboard;
    NoInterrupts none;
    Services services{console, files, clipboard, none};
    Result result{run(arguments, services), "", "", {}};
    for (const auto& [line, stream] : display.lines) {
      result.shown.push_back(line);
      if (stream != Stream::error) continue;
      if (result.report.empty()) {
        result.report = line;
      } else if (result.reason.empty()) {
        result.reason = line;
      }
    }
    return result;
  }

  // The new file of `name`, put in place as the program does.
  static OutputFile& createOutput(FileSystem& files, const std::string& name) {
    OutputPlace& place = files.findOutput(name);
    place.checkReplaceable();
    place.createNew();
    return place.replace();
  }

  void expectReport(const std::string& what, const std::string& arguments, unsigned position,
                    int number) {
    const std::vector<std::wstring> before = folder.entries();
    const Result result = runWith(arguments);
    EXPECT_EQ(result.outcome, Outcome::failure) << what;
    EXPECT_EQ(result.report, reportLine(position, number)) << what;
    // Nothing made: the folder holds what it held.
    EXPECT_EQ(folder.entries(), before) << what;
  }

  void expectFailure(const std::string& what, const std::string& arguments, unsigned position,
                     int number) {
    expectReport(what, arguments, position, number);
    // Nothing lost: the input and the old output stay as they were.
    EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps")) << what;
    EXPECT_EQ(folder.read("old.sbs"), "old") << what;
  }

  // The 8.3 name of an entry of the folder, or "" when it has none.
  std::string shortName(const std::string& entry) const {
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetShortPathNameW(wide(folder.name(entry)).c_str(), name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "";
    const std::wstring path(name, length);
    const std::wstring last = path.substr(path.find_last_of(L'\\') + 1);
    return last == wide(entry) ? "" : wideToCp932Lossy(last);
  }

  static std::string lowerCase(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  TempFolder folder;
  InFolder here{folder};
};

TEST_F(Win32Files, TheTypicalRunReplacesAnOldScript) {
  const Result result = runWith("/Iin.sps /Oold.sbs");
  EXPECT_EQ(result.outcome, Outcome::success) << result.report;
  EXPECT_EQ(folder.read("old.sbs"), fixture("weekly.sbs"));
  EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps"));
}

TEST_F(Win32Files, EachFailureHasItsPositionAndNumber) {
  std::string lines2001;
  for (int i = 0; i < 2001; ++i) lines2001 += "FREQ x.\r\n";
  folder.write("long.sps", std::string(32768, 'x'));
  folder.write("many.sps", lines2001);
  folder.write("ro.sbs", "read-only");
  ASSERT_TRUE(::SetFileAttributesW(wide(folder.name("ro.sbs")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateHardLinkW(wide(folder.name("hard.sbs")).c_str(),
                                wide(folder.name("in.sps")).c_str(), nullptr));
  // Full-width letters: the command line keeps their case, the file system
  // ignores it.
  const std::string fullWidthUpper = "\x82\x60\x82\x61";  // ＡＢ
  const std::string fullWidthLower = "\x82\x81\x82\x82";  // ａｂ
  folder.write(fullWidthUpper + ".sps", "x\r\n");
  const std::string longName(261, 'n');
  struct Failure {
    std::string what;
    std::string arguments;
    unsigned position;
    int number;
  };
  const Failure failures[] = {
      {"no such input", "/Inone.sps /Oold.sbs", 90, 63},
      {"no such folder", "/Inodir\\in.sps /Oold.sbs", 90, 63},
      {"input is a folder", "/Ifolder.sbs /Oold.sbs", 90, 75},
      {"wildcard input", "/Ii*.sps /Oold.sbs", 90, 55},
      {"input name too long", "/I" + longName + " /Oold.sbs", 90, 55},
      {"input name in quotes", "/I\"in.sps\" /Oold.sbs", 90, 55},
      {"the console as input", "/Icon /Oold.sbs", 90, 75},
      {"NUL with an extension as input", "/Inul.sps /Oold.sbs", 90, 75},
      {"a device path as input", "/I\\\\.\\nul /Oold.sbs", 90, 75},
      {"line too long", "/Ilong.sps /Oold.sbs", 94, 15},
      {"2001 lines", "/Imany.sps /Oold.sbs", 94, 9},
      {"output name too long", "/Iin.sps /O" + longName, 19, 5},
      {"output is a folder", "/Iin.sps /Ofolder.sbs", 21, 63},
      {"wildcard output that matches", "/Iin.sps /O*.sbs", 21, 63},
      {"output is the input", "/Iin.sps /Oin.sps", 21, 52},
      {"the input by .\\", "/Iin.sps /O.\\in.sps", 21, 52},
      {"the input by its full name", "/Iin.sps /O" + folder.name("in.sps"), 21, 52},
      {"the input by another case", "/I" + fullWidthUpper + ".sps /O" + fullWidthLower + ".sps", 21,
       52},
      {"hard link to the input", "/Iin.sps /Ohard.sbs", 21, 52},
      {"read-only output", "/Iin.sps /Oro.sbs", 21, 75},
      {"wildcard output without a match", "/Iin.sps /Ox*.zzz", 24, 55},
      {"no folder for the output", "/Iin.sps /Onodir\\out.sbs", 24, 63},
      // A name that ends in a separator, or names a drive or a root, is a
      // folder's.
      {"a folder's name ending in a separator", "/Iin.sps /Ofolder.sbs\\", 24, 63},
      {"a file's name ending in a separator", "/Iin.sps /Oold.sbs\\", 24, 63},
      {"a missing name ending in a separator", "/Iin.sps /Onodir\\", 24, 63},
      {"the current drive's root", "/Iin.sps /O\\", 24, 63},
      {"a drive", "/Iin.sps /Oc:", 24, 63},
  };
  for (const Failure& f : failures) expectFailure(f.what, f.arguments, f.position, f.number);
  EXPECT_EQ(folder.read("ro.sbs"), "read-only");
  EXPECT_EQ(folder.read("hard.sbs"), fixture("weekly.sps"));
  EXPECT_FALSE(folder.exists("nodir"));
}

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

// Another program holds the old output, with whatever access and sharing:
// the file is in use, stays as it was, and is never left waiting to be
// deleted once that program lets it go. A handle with read, write or delete
// access shows at the checks, where the old output is opened for deletion
// with no sharing; one for the attributes only takes part in no sharing, and
// shows when the system refuses to replace a file that is open.
TEST_F(Win32Files, AnOldOutputHeldInAnyWayIsInUse) {
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct Holder {
    const char* what;
    DWORD access;
    DWORD share;
    bool seenByTheChecks;
  };
  const Holder holders[] = {
      {"reading, shared for deletion", GENERIC_READ, all, true},
      {"writing, shared for deletion", GENERIC_WRITE, all, true},
      {"open for deletion, shared", DELETE, all, true},
      {"reading, shared for reading and writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
       true},
      {"attributes only", FILE_READ_ATTRIBUTES, all, false},
      {"attributes only, shared with no one", FILE_READ_ATTRIBUTES, 0, false},
  };
  for (const Holder& h : holders) {
    folder.write("held.sbs", "held");
    const HANDLE holder = ::CreateFileW(wide(folder.name("held.sbs")).c_str(), h.access, h.share,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << h.what;
    expectReport(h.what, "/Iin.sps /Oheld.sbs", 21, 75);

    // The step that sees it.
    const std::vector<std::wstring> before = folder.entries();
    {
      Win32FileSystem files;
      OutputPlace& place = files.findOutput("held.sbs");
      try {
        place.checkReplaceable();
        EXPECT_FALSE(h.seenByTheChecks) << h.what << ": the checks did not see it";
        place.createNew();
        place.replace();
        ADD_FAILURE() << h.what << ": replaced";
      } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.cause(), FileCause::inUse) << h.what << ": " << failure.reason();
      }
    }
    EXPECT_EQ(folder.entries(), before) << h.what;

    FILE_STANDARD_INFO standard;
    if (::GetFileInformationByHandleEx(holder, FileStandardInfo, &standard, sizeof standard)) {
      EXPECT_FALSE(standard.DeletePending) << h.what;
    }
    ::CloseHandle(holder);
    EXPECT_EQ(folder.read("held.sbs"), "held") << h.what;
  }
}

// A second run while the first one writes the script: the file is in use.
TEST_F(Win32Files, AnOutputBeingWrittenIsInUse) {
  Win32FileSystem first;
  OutputFile& output = createOutput(first, "out.sbs");
  output.writeLine("Sub macrocompile()");
  expectReport("a second run", "/Iin.sps /Oout.sbs", 21, 75);
  output.close();
  EXPECT_EQ(folder.read("out.sbs"), "Sub macrocompile()\r\n\x1a");
}

TEST_F(Win32Files, FilesHeldByAnotherProgram) {
  folder.write("held.sbs", "held");
  // Another program holds the input without sharing it, and an old output
  // without letting it be deleted.
  {
    const HANDLE input = ::CreateFileW(wide(folder.name("in.sps")).c_str(), GENERIC_READ, 0,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    expectReport("input held exclusively", "/Iin.sps /Oold.sbs", 90, 75);
    ::CloseHandle(input);
  }
  EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps"));
  EXPECT_EQ(folder.read("old.sbs"), "old");
  const HANDLE output =
      ::CreateFileW(wide(folder.name("held.sbs")).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  expectFailure("output in use", "/Iin.sps /Oheld.sbs", 21, 75);
  ::CloseHandle(output);
  EXPECT_EQ(folder.read("held.sbs"), "held");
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

TEST_F(Win32Files, TheInputIsSharedForReadingAndWritingButNotDeletion) {
  Win32FileSystem files;
  files.openInput("in.sps");
  const std::wstring name = wide(folder.name("in.sps"));
  const HANDLE writer = ::CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  EXPECT_FALSE(::DeleteFileW(name.c_str()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  files.closeAll();
  EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps"));
}

TEST_F(Win32Files, TheOutputIsSharedForReadingOnly) {
  Win32FileSystem files;
  OutputFile& output = createOutput(files, "out.sbs");
  output.writeLine("Sub macrocompile()");
  const std::wstring name = wide(folder.name("out.sbs"));
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE reader =
      ::CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
  const HANDLE writer =
      ::CreateFileW(name.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  // Nothing is buffered: the line is in the file at once.
  EXPECT_EQ(folder.read("out.sbs"), "Sub macrocompile()\r\n");
}

// The new file stands beside the old one until it takes the old one's place
// in one step; until then the old file is as it was, and a file that never
// takes its place is removed again.
TEST_F(Win32Files, TheNewFileTakesTheOldOnesPlaceInOneStep) {
  const std::vector<std::wstring> before = folder.entries();
  {
    Win32FileSystem files;
    OutputPlace& place = files.findOutput("old.sbs");
    ASSERT_TRUE(place.exists());
    place.checkReplaceable();
    place.createNew();
    EXPECT_EQ(folder.entries().size(), before.size() + 1);  // the temporary file
    EXPECT_EQ(folder.read("old.sbs"), "old");
    files.closeAll();
  }
  EXPECT_EQ(folder.entries(), before);
  EXPECT_EQ(folder.read("old.sbs"), "old");

  Win32FileSystem files;
  OutputPlace& place = files.findOutput("old.sbs");
  place.checkReplaceable();
  place.createNew();
  OutputFile& output = place.replace();
  EXPECT_EQ(folder.entries(), before);
  EXPECT_EQ(folder.read("old.sbs"), "");
  output.writeLine("new");
  files.closeAll();
  EXPECT_EQ(folder.read("old.sbs"), "new\r\n\x1a");
}

// Another program that makes a file of the name before the new one is in
// place keeps it.
TEST_F(Win32Files, AFileMadeMeanwhileIsKept) {
  Win32FileSystem files;
  OutputPlace& place = files.findOutput("new.sbs");
  ASSERT_FALSE(place.exists());
  place.createNew();
  folder.write("new.sbs", "theirs");
  try {
    place.replace();
    ADD_FAILURE() << "replaced a file made meanwhile";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::exists) << failure.reason();
  }
  EXPECT_EQ(folder.read("new.sbs"), "theirs");
  files.closeAll();
  EXPECT_EQ(folder.entries().size(), 6u);  // ., .., in.sps, old.sbs, Folder.sbs, new.sbs
}

// Writes "new" into the place of old.sbs, with names known ahead.
void replaceOldWithNew(const TempFolder& folder) {
  Win32FileSystem files{CountingBytes{}};
  OutputPlace& place = files.findOutput(folder.name("old.sbs"));
  place.checkReplaceable();
  place.createNew();
  place.replace().writeLine("new");
  files.closeAll();
}

TEST_F(Win32Files, FilesAndFoldersAtTheTemporaryNamesStayUntouched) {
  folder.write(nameNumber(0), "planted");
  folder.makeFolder(nameNumber(1));
  const std::size_t before = folder.entries().size();
  replaceOldWithNew(folder);
  EXPECT_EQ(folder.read("old.sbs"), "new\r\n\x1a");
  EXPECT_EQ(folder.read(nameNumber(0)), "planted");
  EXPECT_TRUE(folder.exists(nameNumber(1)));
  EXPECT_EQ(folder.entries().size(), before);
}

TEST_F(Win32Files, WhenEveryTemporaryNameIsTakenTheReportSaysSo) {
  folder.write(sameBytesName(), "planted");
  Win32FileSystem files{sameBytes};
  cmdwrap::testing::expectNoTemporaryName(files.findOutput(folder.name("old.sbs")),
                                          folder.name("old.sbs"));
  EXPECT_EQ(folder.read("old.sbs"), "old");
  EXPECT_EQ(folder.read(sameBytesName()), "planted");
}

// Sets the last write of `name` two minutes back.
void makeStale(const TempFolder& folder, const std::string& name) {
  const HANDLE file = ::CreateFileW(wide(folder.name(name)).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
  time.QuadPart -= 120ull * 10000000;
  const FILETIME before{time.LowPart, time.HighPart};
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &before));
  ::CloseHandle(file);
}

// Leftovers of runs that were killed are removed by the next run in their
// folder; files that a run still holds, fresh ones and folders stay.
TEST_F(Win32Files, LeftoversNoRunHoldsAreRemoved) {
  const std::string stale = nameNumber(20), older = ".cmdwrap-77-0.tmp", fresh = nameNumber(21),
                    held = nameNumber(22), aFolder = nameNumber(23), other = "notes.tmp";
  for (const std::string& name : {stale, older, fresh, held, other}) folder.write(name, "left");
  folder.makeFolder(aFolder);
  for (const std::string& name : {stale, older, held, aFolder, other}) makeStale(folder, name);
  // A run writing its temporary file shares it for reading only.
  const HANDLE holder = ::CreateFileW(wide(folder.name(held)).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  replaceOldWithNew(folder);
  ::CloseHandle(holder);
  EXPECT_FALSE(folder.exists(stale));
  EXPECT_FALSE(folder.exists(older));
  for (const std::string& name : {fresh, held, other}) EXPECT_EQ(folder.read(name), "left") << name;
  EXPECT_TRUE(folder.exists(aFolder));
  EXPECT_EQ(folder.read("old.sbs"), "new\r\n\x1a");
}

TEST_F(Win32Files, ClosingWritesOneCtrlZ) {
  {
    Win32FileSystem files;
    OutputFile& output = createOutput(files, "out.sbs");
    output.writeLine("a");
    output.writeLine("");
    output.close();
    output.close();
    EXPECT_EQ(folder.read("out.sbs"), "a\r\n\r\n\x1a");
    files.closeAll();
  }
  EXPECT_EQ(folder.read("out.sbs"), "a\r\n\r\n\x1a");
  // Every ending closes the files: without close, closeAll writes it.
  {
    Win32FileSystem files;
    createOutput(files, "left.sbs").writeLine("b");
  }
  EXPECT_EQ(folder.read("left.sbs"), "b\r\n\x1a");
}

TEST_F(Win32Files, ReadingGivesTheBytesAndTheSize) {
  folder.write("data.sps", std::string("a\0b\x1a", 4));
  Win32FileSystem files;
  InputFile& input = files.openInput("DATA.SPS");
  EXPECT_EQ(input.size(), 4u);
  char buffer[8];
  EXPECT_EQ(input.read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\x1a", 4));
  EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);
}

// Another program writes the input while the script is made from it: the
// same size with other bytes, a longer file, a shorter one.
TEST_F(Win32Files, AnInputThatChangedIsReported) {
  struct Change {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Change changes[] = {
      {"the same size", "FREQ y.\r\n", "changed while it was read; another program wrote it"},
      {"longer", "FREQ x.\r\nFREQ y.\r\n", "changed while it was read; it grew from 9 to 18 bytes"},
      {"shorter", "FREQ\r\n", "another program made it shorter while it was read"},
  };
  for (const Change& c : changes) {
    folder.write("data.sps", "FREQ x.\r\n");
    Win32FileSystem files;
    InputFile& input = files.openInput("data.sps");
    input.checkUnchanged();  // nothing happened yet
    // Another program's write. Its write time is moved a second on, so that
    // the change shows whatever the resolution of the file system's clock.
    const HANDLE writer =
        ::CreateFileW(wide(folder.name("data.sps")).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << c.what;
    DWORD wrote = 0;
    ASSERT_TRUE(
        ::WriteFile(writer, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &wrote, nullptr));
    ASSERT_TRUE(::SetEndOfFile(writer));
    FILE_BASIC_INFO basic;
    ASSERT_TRUE(::GetFileInformationByHandleEx(writer, FileBasicInfo, &basic, sizeof basic));
    basic.LastWriteTime.QuadPart += 10000000;  // a second later
    basic.ChangeTime.QuadPart = 0;             // left as it is
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.FileAttributes = 0;
    ASSERT_TRUE(::SetFileInformationByHandle(writer, FileBasicInfo, &basic, sizeof basic));
    ::CloseHandle(writer);
    try {
      input.checkUnchanged();
      ADD_FAILURE() << c.what << ": not seen";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::changed) << c.what;
      EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << failure.reason();
    }
  }
}

// A file of `size` bytes "x" in the folder, opened as the input and mapped.
struct MappedInput {
  MappedInput(const TempFolder& folder, const std::string& entry, std::size_t size)
      : input(open(folder, entry, size)), view(input.map().value_or(std::string_view())) {}

  InputFile& open(const TempFolder& folder, const std::string& entry, std::size_t size) {
    folder.write(entry, std::string(size, 'x'));
    return files.openInput(entry);
  }

  Win32FileSystem files;
  InputFile& input;
  std::string_view view;
};

// The check after reading mapped bytes reports the input as changed.
void expectCutReported(InputFile& input) {
  try {
    input.checkMapped();
    ADD_FAILURE() << "the cut was not seen";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::changed);
  }
}

// The check after reading mapped bytes reports a read error naming `why`.
void expectReadErrorReported(InputFile& input, const std::string& why) {
  try {
    input.checkMapped();
    ADD_FAILURE() << "the failed read was not seen";
  } catch (const FileFailure& failure) {
    EXPECT_NE(failure.cause(), FileCause::changed) << failure.reason();
    EXPECT_NE(failure.reason().find(why), std::string::npos) << failure.reason();
  }
}

TEST_F(Win32Files, TheInputIsMappedWithItsBytes) {
  const std::string bytes = fixture("weekly.sps");
  folder.write("mapped.sps", bytes);
  Win32FileSystem files;
  InputFile& input = files.openInput("mapped.sps");
  const std::optional<std::string_view> view = input.map();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::string(*view), bytes);
  EXPECT_NO_THROW(input.checkMapped());
}

// Windows refuses to cut a file while a view of it exists; where the file
// system lets another program cut it all the same, the lost bytes read as
// NUL bytes, never as a crash, and the check reports the cut.
TEST_F(Win32Files, AMappedInputCutByAnotherProgramIsReportedNotACrash) {
  constexpr std::size_t size = 256 * 1024;
  MappedInput mapped(folder, "cut.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
  HANDLE other =
      ::CreateFileW(wide(folder.name("cut.sps")).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at{};
  at.QuadPart = 10;
  ASSERT_TRUE(::SetFilePointerEx(other, at, nullptr, FILE_BEGIN));
  const bool cut = ::SetEndOfFile(other) != 0;
  const DWORD why = ::GetLastError();
  ::CloseHandle(other);
  std::size_t xs = 0;
  for (const char byte : view) xs += byte == 'x' ? 1 : 0;
  if (!cut) {
    EXPECT_EQ(why, static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    EXPECT_EQ(xs, size);
    EXPECT_NO_THROW(input.checkMapped());
    return;
  }
  EXPECT_LT(xs, size);
  expectCutReported(input);
}

// A page the system could not read: Windows raises the in-page error, with
// the status of the read that failed; raised here as the system would.
TEST_F(Win32Files, AnInPageErrorOnTheViewGivesNulBytesAndAReadError) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "lost.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
  constexpr ULONG_PTR dataError = 0xC000009CUL;  // STATUS_DEVICE_DATA_ERROR
  const ULONG_PTR where[3] = {0, reinterpret_cast<ULONG_PTR>(view.data() + size / 2), dataError};
  ::RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, where);
  EXPECT_EQ(std::string(view), std::string(size, '\0'));
  expectReadErrorReported(input, systemMessage(::RtlNtStatusToDosError(dataError)));
}

// Wine raises an access violation where Windows raises the in-page error;
// inside the program's own read-only view a read can fail only so.
TEST_F(Win32Files, AnAccessViolationOfAReadOfTheViewIsAReadError) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "unread.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
  const ULONG_PTR where[2] = {0, reinterpret_cast<ULONG_PTR>(view.data() + size - 1)};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, where);
  EXPECT_EQ(std::string(view), std::string(size, '\0'));
  expectReadErrorReported(input, "could not be read");
}

// What a later handler sees of an exception, and lets the program go on.
std::atomic<int> passedOn{0};
LONG CALLBACK countPassedOn(EXCEPTION_POINTERS*) {
  ++passedOn;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// A fault that is no read of the view is the program's own: it goes on to
// the handlers after the view's, which end the program, and the view stays.
TEST_F(Win32Files, AFaultOutsideTheViewIsNotTakenForTheFile) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "kept.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  void* const last = ::AddVectoredExceptionHandler(0, countPassedOn);
  ASSERT_NE(last, nullptr);
  passedOn = 0;
  const auto inView = reinterpret_cast<ULONG_PTR>(view.data());
  const ULONG_PTR outside[2] = {0, inView + 2 * 1024 * 1024};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, outside);
  const ULONG_PTR writeInside[2] = {1, inView};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, writeInside);
  ::RemoveVectoredExceptionHandler(last);
  EXPECT_EQ(passedOn.load(), 2);
  EXPECT_EQ(std::string(view), std::string(size, 'x'));
  EXPECT_NO_THROW(mapped.input.checkMapped());
}

// The decision itself, for every kind of exception and address.
TEST(Win32MappedView, OnlyAFailedReadInsideTheViewIsTheFiles) {
  static char memory[3 * 4096];
  const char* const begin = memory + 4096;
  constexpr std::size_t length = 4096;
  const auto address = [&](std::ptrdiff_t offset) {
    return reinterpret_cast<ULONG_PTR>(begin) + static_cast<ULONG_PTR>(offset);
  };
  const struct {
    const char* what;
    DWORD code;
    DWORD parameters;
    ULONG_PTR access;
    std::ptrdiff_t offset;
    bool taken;
  } cases[] = {
      {"in-page error at the first byte", EXCEPTION_IN_PAGE_ERROR, 3, 0, 0, true},
      {"in-page error at the last byte", EXCEPTION_IN_PAGE_ERROR, 3, 0, length - 1, true},
      {"in-page error just past the view", EXCEPTION_IN_PAGE_ERROR, 3, 0, length, false},
      {"in-page error just before the view", EXCEPTION_IN_PAGE_ERROR, 3, 0, -1, false},
      {"read access violation inside", EXCEPTION_ACCESS_VIOLATION, 2, 0, 100, true},
      {"read access violation at the last byte", EXCEPTION_ACCESS_VIOLATION, 2, 0, length - 1,
       true},
      {"read access violation past the view", EXCEPTION_ACCESS_VIOLATION, 2, 0, length, false},
      {"read access violation before the view", EXCEPTION_ACCESS_VIOLATION, 2, 0, -4096, false},
      {"write access violation inside", EXCEPTION_ACCESS_VIOLATION, 2, 1, 100, false},
      {"execution inside", EXCEPTION_ACCESS_VIOLATION, 2, 8, 100, false},
      {"another exception inside", EXCEPTION_INT_DIVIDE_BY_ZERO, 2, 0, 100, false},
      {"no address told", EXCEPTION_ACCESS_VIOLATION, 1, 0, 100, false},
  };
  for (const auto& c : cases) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = c.code;
    record.NumberParameters = c.parameters;
    record.ExceptionInformation[0] = c.access;
    record.ExceptionInformation[1] = address(c.offset);
    record.ExceptionInformation[2] = 0xC000009CUL;
    EXPECT_EQ(isFailedReadOfView(record, begin, length), c.taken) << c.what;
  }
}

TEST(Win32FileErrors, SystemErrorsBecomeCauses) {
  struct Case {
    DWORD error;
    FileCause cause;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, FileCause::notFound},  {ERROR_PATH_NOT_FOUND, FileCause::notFound},
      {ERROR_ACCESS_DENIED, FileCause::noAccess},   {ERROR_SHARING_VIOLATION, FileCause::inUse},
      {ERROR_LOCK_VIOLATION, FileCause::inUse},     {ERROR_INVALID_NAME, FileCause::badName},
      {ERROR_FILE_EXISTS, FileCause::exists},       {ERROR_DISK_FULL, FileCause::noSpace},
      {ERROR_HANDLE_DISK_FULL, FileCause::noSpace}, {ERROR_CRC, FileCause::io},
  };
  for (const Case& c : cases) EXPECT_EQ(causeOf(c.error), c.cause) << c.error;
}

// Two volumes can hold files of the same index: only the volume's serial
// number tells them apart. Under Wine every file is on one volume, so the
// system's answers for files on two are made up here.
TEST(Win32FileIdentity, TheSameIndexOnAnotherVolumeIsAnotherFile) {
  BY_HANDLE_FILE_INFORMATION input{};
  input.dwVolumeSerialNumber = 0x1234ABCD;
  input.nFileIndexHigh = 0x10;
  input.nFileIndexLow = 0x2A;
  input.nNumberOfLinks = 1;
  const Win32FileSystem::Identity identity = Win32FileSystem::identityFrom(input);

  // The same file by another name (a hard link, say): only the index counts.
  BY_HANDLE_FILE_INFORMATION sameFile = input;
  sameFile.nNumberOfLinks = 2;
  sameFile.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(Win32FileSystem::identityFrom(sameFile), identity);

  BY_HANDLE_FILE_INFORMATION otherVolume = input;
  otherVolume.dwVolumeSerialNumber = 0x0BADF00D;
  EXPECT_NE(Win32FileSystem::identityFrom(otherVolume), identity);
  BY_HANDLE_FILE_INFORMATION otherHigh = input;
  otherHigh.nFileIndexHigh = 0x11;
  EXPECT_NE(Win32FileSystem::identityFrom(otherHigh), identity);
  BY_HANDLE_FILE_INFORMATION otherLow = input;
  otherLow.nFileIndexLow = 0x2B;
  EXPECT_NE(Win32FileSystem::identityFrom(otherLow), identity);
  // The two halves of the index are not one number added up.
  BY_HANDLE_FILE_INFORMATION swapped = input;
  swapped.nFileIndexHigh = input.nFileIndexLow;
  swapped.nFileIndexLow = input.nFileIndexHigh;
  EXPECT_NE(Win32FileSystem::identityFrom(swapped), identity);
}

}  // namespace
}  // namespace cmdwrap::win32
