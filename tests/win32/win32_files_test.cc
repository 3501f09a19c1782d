// The Windows file services on the system's own file system (under Wine,
// its emulation of one): every failure of reading the input and writing the
// script through the program's main sequence, with its position and error
// number, and the sharing, lookup and closing rules behind them.
#include "platform/win32/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "app/run.h"
#include "platform/win32/text.h"
#include "unit/fakes.h"
#include "win32/support.h"

namespace cmdwrap::win32 {
namespace {

using testing::fixture;
using testing::InFolder;
using testing::TempFolder;
using testing::wide;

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
    std::string report;  // the first line of the error report, or ""
  };

  // The main sequence on the real files of the folder.
  Result runWith(const std::string& arguments) {
    cmdwrap::testing::FakeDisplay display(false);
    Console console(display);
    Win32FileSystem files;
    cmdwrap::testing::FakeClipboard clipboard;
    NoInterrupts none;
    Services services{console, files, clipboard, none};
    Result result{run(arguments, services), ""};
    for (const auto& [line, stream] : display.lines) {
      if (stream == Stream::error) {
        result.report = line;
        break;
      }
    }
    return result;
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
  };
  for (const Failure& f : failures) expectFailure(f.what, f.arguments, f.position, f.number);
  EXPECT_EQ(folder.read("ro.sbs"), "read-only");
  EXPECT_EQ(folder.read("hard.sbs"), fixture("weekly.sps"));
  EXPECT_FALSE(folder.exists("nodir"));
}

TEST_F(Win32Files, TheInputByItsShortName) {
  folder.write("a long input name.sps", fixture("weekly.sps"));
  wchar_t shortName[MAX_PATH];
  const DWORD length =
      ::GetShortPathNameW(wide(folder.name("a long input name.sps")).c_str(), shortName, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "the file system gives no 8.3 names";
  std::wstring shortPath(shortName, length);
  const std::wstring shortEntry = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
  ASSERT_NE(shortEntry, L"a long input name.sps");
  const std::string entry = wideToCp932Lossy(shortEntry);
  expectFailure("8.3 name of the input", "/Ia long input name.sps /O" + entry, 21, 52);
  EXPECT_EQ(folder.read("a long input name.sps"), fixture("weekly.sps"));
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
  OutputFile& output = files.create("out.sbs");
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

TEST_F(Win32Files, CreationFailsForAnExistingFile) {
  Win32FileSystem files;
  try {
    files.create("old.sbs");
    FAIL() << "created over an existing file";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::exists);
  }
  EXPECT_EQ(folder.read("old.sbs"), "old");
}

TEST_F(Win32Files, ClosingWritesOneCtrlZ) {
  {
    Win32FileSystem files;
    OutputFile& output = files.create("out.sbs");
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
    files.create("left.sbs").writeLine("b");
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
