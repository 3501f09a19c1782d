// The Windows file services on the system's own file system (under Wine,
// its emulation of one): every failure of reading the input and writing the
// script through the program's main sequence, with its position and error
// number, and the sharing, lookup and closing rules behind them.
#include "system/win32/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "win32/win32_folder.h"

namespace cmdwrap::win32 {
namespace {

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
                    held = nameNumber(22), aFolder = nameNumber(23), whole = nameNumber(24),
                    other = "notes.tmp";
  // A run killed before its rename leaves an empty file; one on a file
  // system without rename, the whole script it names in its report.
  for (const std::string& name : {stale, older}) folder.write(name, "");
  for (const std::string& name : {fresh, held, whole, other}) folder.write(name, "left");
  folder.makeFolder(aFolder);
  for (const std::string& name : {stale, older, held, aFolder, whole, other}) {
    makeStale(folder, name);
  }
  // A run writing its temporary file shares it for reading only.
  const HANDLE holder = ::CreateFileW(wide(folder.name(held)).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  replaceOldWithNew(folder);
  ::CloseHandle(holder);
  EXPECT_FALSE(folder.exists(stale));
  EXPECT_FALSE(folder.exists(older));
  for (const std::string& name : {fresh, held, whole, other}) {
    EXPECT_EQ(folder.read(name), "left") << name;
  }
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

}  // namespace
}  // namespace cmdwrap::win32
