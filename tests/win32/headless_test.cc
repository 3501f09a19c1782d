// The built cmdwrap.exe without a console: started with a command line
// exactly as typed, its output going to files. Fixtures in, exact bytes out,
// the exit status, and the report on standard error, as on Linux. The lines
// are in the ANSI code page (cmdwrap's own bytes when it is 932), or in the
// console's output code page when cmdwrap has a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>

#include "support/script_text.h"
#include "system/win32/text.h"
#include "win32/support.h"

namespace cmdwrap::win32 {
namespace {

using testing::fixture;
using testing::RunResult;
using testing::TempFolder;

// A text of cmdwrap's as it appears in a line of the program's output: in
// the code page `codePage`, the ANSI code page unless told, which is
// cmdwrap's own code page 932 on a Japanese system. Line ends stay as they
// are.
std::string shown(const std::string& cp932, unsigned codePage = ::GetACP()) {
  if (codePage == codePage932) return cp932;
  std::string out;
  for (std::size_t at = 0; at < cp932.size();) {
    std::size_t end = cp932.find("\r\n", at);
    if (end == std::string::npos) end = cp932.size();
    out += wideToCodePage(cp932ToWideForDisplay(cp932.substr(at, end - at)), codePage);
    if (end < cp932.size()) out += "\r\n";
    at = end + 2;
  }
  return out;
}

std::string reportLine(unsigned position, int number) {
  return shown("cmdwrap [" + std::to_string(position) + "\x8ds]:\x83G\x83\x89\x81[[" +
               std::to_string(number) + "]");
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The cmdwrap.exe under test: the one built with the tests, or the one that
// CMDWRAP_TESTED_EXE names (see CMakeLists.txt).
std::string testedExe() {
  const char* const given = std::getenv("CMDWRAP_TESTED_EXE");
  return given != nullptr && *given != '\0' ? given : CMDWRAP_EXE;
}

// cmdwrap.exe with `arguments` after its name, as a user types them;
// without a console, or with `onThisConsole` on this process's.
RunResult cmdwrap(const TempFolder& folder, const std::wstring& arguments,
                  bool onThisConsole = false) {
  const std::wstring program = testing::systemPath(testedExe());
  const auto result =
      testing::runProgram(program, L"\"" + program + L"\" " + arguments, folder, onThisConsole);
  return result.value_or(RunResult{99, "", "not run"});
}

TEST(Win32Headless, TheTypicalRun) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const RunResult result = cmdwrap(folder, L"/Iweekly.sps /Oweekly.sbs");
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            shown("I:weekly.sps\r\n"
                  "O:weekly.sbs\r\n"
                  " 12  \x8ds\x82\xf0scripts \x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xc4\x82\xa2\x82\xdc"
                  "\x82\xb7\x81I\r\n"
                  "\x8fo\x97\xcd\x90\xe6:weekly.sbs\r\n"));
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
  EXPECT_EQ(folder.read("weekly.sps"), fixture("weekly.sps"));
}

// Output redirected from a console (cmdwrap /I... > log.txt in cmd.exe):
// the lines are in the console's output code page, here one the ANSI code
// page is not.
TEST(Win32HeadlessOnAConsole, RedirectedTheLinesAreInItsOutputCodePage) {
  const testing::OwnConsole console;
  if (!console.made()) GTEST_SKIP() << console.problem();
  const unsigned codePage = ::GetACP() == CP_UTF8 ? codePage932 : CP_UTF8;
  ASSERT_TRUE(::SetConsoleOutputCP(codePage)) << "error " << ::GetLastError();
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const RunResult result = cmdwrap(folder, L"/Iweekly.sps /Oweekly.sbs", true);
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(result.out,
            shown("I:weekly.sps\r\n"
                  "O:weekly.sbs\r\n"
                  " 12  \x8ds\x82\xf0scripts \x8c`\x8e\xae\x82\xc9\x82\xb5\x82\xc4\x82\xa2\x82\xdc"
                  "\x82\xb7\x81I\r\n"
                  "\x8fo\x97\xcd\x90\xe6:weekly.sbs\r\n",
                  codePage));
  // And the report on standard error.
  const RunResult failed = cmdwrap(folder, L"/Inone.sps /Oout.sbs", true);
  EXPECT_EQ(failed.status, 1u);
  EXPECT_EQ(firstLine(failed.err), shown("cmdwrap [90\x8ds]:\x83G\x83\x89\x81[[63]", codePage))
      << failed.err;
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
}

TEST(Win32Headless, TheCommandLineIsTakenAsTyped) {
  TempFolder folder;
  folder.write("my weekly.sps", fixture("weekly.sps"));
  folder.write("out.sbs", "old script, longer than nothing at all");
  // Blanks inside a name need no quotes; the order and case do not matter,
  // and an old output is replaced.
  for (const std::wstring arguments :
       {L"/I  my weekly.sps /OOut.SBS", L"/oout.sbs /i My Weekly.sps  "}) {
    const RunResult result = cmdwrap(folder, arguments);
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(folder.read("out.sbs"), fixture("weekly.sbs"));
  }
  // Quotes stay part of the name: this one ends in a quote, and no file
  // can have such a name.
  const RunResult quoted = cmdwrap(folder, L"\"/Imy weekly.sps\" /Onew.sbs");
  EXPECT_EQ(quoted.status, 1u);
  EXPECT_EQ(firstLine(quoted.out), "I:my weekly.sps\"");
  EXPECT_EQ(firstLine(quoted.err), reportLine(90, 55)) << quoted.err;
  EXPECT_FALSE(folder.exists("new.sbs"));
  // Nor can a name hold "<", ">" or "|", which the system's lookup takes as
  // wildcards of its own (as it takes a quote on some systems): no file is
  // found through them.
  for (const std::wstring name : {L"my weekly.sp>", L"my weekly<", L"my weekly.sps|"}) {
    const RunResult odd = cmdwrap(folder, L"/I" + name + L" /Onew.sbs");
    EXPECT_EQ(odd.status, 1u) << odd.out;
    EXPECT_EQ(firstLine(odd.err), reportLine(90, 55)) << odd.err;
    EXPECT_FALSE(folder.exists("new.sbs"));
  }
}

TEST(Win32Headless, JapaneseNames) {
  TempFolder folder;
  folder.write("\x8fT\x8e\x9f.sps", "FREQ \x94\x84\x8f\xe3.\r\n");  // 週次.sps: FREQ 売上.
  const RunResult result = cmdwrap(folder, L"/I\u9031\u6b21.sps /O\u7d50\u679c.sbs");
  EXPECT_EQ(result.status, 0u) << result.err;
  // The syntax passes byte for byte.
  EXPECT_EQ(folder.read("\x8c\x8b\x89\xca.sbs"),
            cmdwrap::testing::scriptWith({"FREQ \x94\x84\x8f\xe3."}) + "\x1a");
  EXPECT_EQ(firstLine(result.out), shown("I:\x8fT\x8e\x9f.sps"));
}

TEST(Win32Headless, UsageNeverWaitsWithoutAConsole) {
  TempFolder folder;
  const RunResult result = cmdwrap(folder, L"/Iweekly.sps ?");
  EXPECT_EQ(result.status, 0u);
  EXPECT_NE(result.out.find(shown("cmdwrap.exe \x8eg\x97p\x96@")), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(shown("\x92\x86\x92"
                                  "f\x82\xb5\x82\xdc\x82\xb5\x82\xbd cmdwrap[125\x8ds]\r\n")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "");
}

// Started as build tools and editors start a console program: with
// CREATE_NO_WINDOW and its output not redirected. Its console has no window
// (GetConsoleWindow() is NULL there), so nobody could press a key: it gets
// plain lines and never waits. The exit status, or nothing when it was
// still running after a minute.
std::optional<unsigned long> runWithoutWindow(const TempFolder& folder,
                                              const std::wstring& arguments) {
  const std::wstring program = testing::systemPath(testedExe());
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.path().c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start the program: error " << ::GetLastError();
    return std::nullopt;
  }
  ::CloseHandle(process.hThread);
  std::optional<unsigned long> status;
  if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    status = code;
  } else {
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, 5000);
  }
  ::CloseHandle(process.hProcess);
  return status;
}

TEST(Win32Headless, AConsoleWithoutAWindowNeverWaits) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  struct Case {
    std::string name;
    std::wstring arguments;
    unsigned long status;
  };
  const Case cases[] = {{"the usage", L"?", 0},
                        {"an error report", L"/Inone.sps /Oout.sbs", 1},
                        {"a run", L"/Iweekly.sps /Oweekly.sbs", 0}};
  for (const Case& c : cases) {
    const std::optional<unsigned long> status = runWithoutWindow(folder, c.arguments);
    ASSERT_TRUE(status.has_value()) << c.name << ": still waiting after a minute";
    EXPECT_EQ(*status, c.status) << c.name;
  }
  EXPECT_EQ(folder.read("weekly.sbs"), fixture("weekly.sbs"));
}

// The lines are in the ANSI code page without best fit: a character it
// lacks is "?", never a look-alike (full-width ＩＮ is not IN).
TEST(Win32Headless, ANameTheLineCannotHoldShowsAsQuestionMarks) {
  if (::GetACP() != 1252 && ::GetACP() != codePage932) {
    GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", neither 1252 nor 932";
  }
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const RunResult result = cmdwrap(folder, L"/Iweekly.sps /O\uff29\uff2e.sbs");
  EXPECT_EQ(result.status, 0u) << result.err;
  const std::string name = ::GetACP() == codePage932 ? "\x82\x68\x82\x6d.sbs" : "??.sbs";
  EXPECT_NE(result.out.find("O:" + name + "\r\n"), std::string::npos) << result.out;
  EXPECT_EQ(folder.read("\x82\x68\x82\x6d.sbs"), fixture("weekly.sbs"));
}

TEST(Win32Headless, ANameCodePage932CannotHoldIsRefused) {
  TempFolder folder;
  folder.write("in.sps", "x\r\n");
  const RunResult result = cmdwrap(folder, L"/Iin.sps /Ocaf\u00e9.sbs");
  EXPECT_EQ(result.status, 1u);
  EXPECT_NE(result.err.find("U+00E9"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(folder.exists("caf?.sbs"));
}

// CMDWRAP_TEXT, read at start-up as on Linux: a value it does not know
// stops the run before anything is read; a known one changes nothing for a
// file-to-file run.
TEST(Win32Headless, CmdwrapTextIsReadAtStartUp) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  const struct {
    const wchar_t* value;
    unsigned long status;
  } cases[] = {{L"latin1", 1}, {L"UTF-8", 0}, {L"cp932", 0}};
  for (const auto& c : cases) {
    ::SetEnvironmentVariableW(L"CMDWRAP_TEXT", c.value);
    const RunResult result = cmdwrap(folder, L"/Iweekly.sps /Oweekly.sbs");
    ::SetEnvironmentVariableW(L"CMDWRAP_TEXT", nullptr);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(folder.exists("weekly.sbs"), c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(result.err,
                "cmdwrap: CMDWRAP_TEXT is \"latin1\", which names no encoding: set "
                "it to cp932 or utf-8, or unset it; nothing was done\r\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST(Win32Headless, LineEndsTheReaderKeeps) {
  TempFolder folder;
  folder.write("unix.sps", "GET FILE=\"a.sav\".\nFREQ x.\n");
  const RunResult result = cmdwrap(folder, L"/Iunix.sps /Oout.sbs");
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(
      folder.read("out.sbs"),
      cmdwrap::testing::scriptWith({"GET FILE=\"\"a.sav\"\".\" & vbLf & \"FREQ x.\" & vbLf & \""}) +
          "\x1a");
  folder.write("empty.sps", "");
  EXPECT_EQ(cmdwrap(folder, L"/Iempty.sps /Oempty.sbs").status, 0u);
  EXPECT_EQ(folder.read("empty.sbs"), cmdwrap::testing::scriptWith({""}) + "\x1a");
}

TEST(Win32Headless, FailuresReportTheirPositionAndNumber) {
  TempFolder folder;
  folder.write("in.sps", fixture("weekly.sps"));
  folder.write("old.sbs", "old");
  folder.makeFolder("folder.sbs");
  struct Failure {
    std::wstring arguments;
    unsigned position;
    int number;
  };
  const Failure failures[] = {
      {L"/Inone.sps /Oold.sbs", 90, 63},      {L"/Ifolder.sbs /Oold.sbs", 90, 75},
      {L"/Ii*.sps /Oold.sbs", 90, 55},        {L"/Iin.sps /Ofolder.sbs", 21, 63},
      {L"/Iin.sps /O.\\IN.SPS", 21, 52},      {L"/Iin.sps /Ox*.zzz", 24, 55},
      {L"/Iin.sps /Onodir\\out.sbs", 24, 63}, {L"/Iin.sps /Ocon.sbs", 24, 63},
      {L"/Iin.sps /Oin.sps::$DATA", 21, 52},  {L"/Iin.sps /OIN.SPS::$data", 21, 52},
  };
  for (const Failure& f : failures) {
    const RunResult result = cmdwrap(folder, f.arguments);
    EXPECT_EQ(result.status, 1u);
    // The report line, then a line naming the file and the cause.
    EXPECT_EQ(firstLine(result.err), reportLine(f.position, f.number)) << result.err;
    const std::size_t second = result.err.find("\r\n") + 2;
    EXPECT_LT(second, result.err.size()) << "no reason line";
    EXPECT_EQ(result.err.substr(result.err.size() - 2), "\r\n");
    EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps"));
    EXPECT_EQ(folder.read("old.sbs"), "old");
  }
}

// The names Windows gives to its consoles, with an extension or a dot too,
// are devices, and the report says so.
TEST(Win32Headless, ConsoleNamesAreReportedAsDevices) {
  TempFolder folder;
  folder.write("in.sps", fixture("weekly.sps"));
  for (const wchar_t* name : {L"CONOUT$.x", L"conin$.sbs", L"conin$.", L"conout$"}) {
    const RunResult result = cmdwrap(folder, std::wstring(L"/Iin.sps /O") + name);
    EXPECT_EQ(result.status, 1u);
    EXPECT_EQ(firstLine(result.err), reportLine(24, 63)) << result.err;
    EXPECT_NE(result.err.find("a device, not a file"), std::string::npos) << result.err;
    EXPECT_EQ(folder.entries().size(), 3u);  // ., .. and the input
  }
}

// An output named by the longest name the program takes, in folders below
// the current one: its full path, and the temporary file's beside it, go
// past MAX_PATH, and all of it works.
TEST(Win32Headless, AnOutputOfTheLongestNameWorks) {
  TempFolder folder;
  folder.write("in.sps", fixture("weekly.sps"));
  std::string output;
  for (char c = 'a'; c < 'e'; ++c) {
    output += std::string(50, c);
    folder.makeFolder(output);
    output += "\\";
  }
  output += std::string(260 - output.size() - 4, 'o') + ".sbs";
  ASSERT_EQ(output.size(), 260u);
  folder.write(output, "old");
  const RunResult result = cmdwrap(folder, L"/Iin.sps /O" + testing::wide(output));
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(folder.read(output), fixture("weekly.sbs"));
  // And once more where there was no old output.
  const std::string other = output.substr(0, output.size() - 5) + "n.sbs";
  const RunResult made = cmdwrap(folder, L"/Iin.sps /O" + testing::wide(other));
  EXPECT_EQ(made.status, 0u) << made.err;
  EXPECT_EQ(folder.read(other), fixture("weekly.sbs"));
}

// The program says that it takes paths longer than MAX_PATH, where the
// system lets it: its manifest declares it.
TEST(Win32Headless, TheManifestDeclaresLongPaths) {
  const HMODULE program =
      ::LoadLibraryExW(testing::systemPath(testedExe()).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << ::GetLastError();
  const HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr) << "no manifest";
  const HGLOBAL loaded = ::LoadResource(program, found);
  const std::string manifest(static_cast<const char*>(::LockResource(loaded)),
                             ::SizeofResource(program, found));
  ::FreeLibrary(program);
  const std::size_t at = manifest.find("<longPathAware");
  ASSERT_NE(at, std::string::npos) << manifest;
  const std::size_t end = manifest.find("</longPathAware>", at);
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(manifest.substr(at, end - at).find(">true"), std::string::npos) << manifest;
}

// Another program holds the old output, shared for deletion or for its
// attributes only: the old output stays, also once that program lets it go,
// and nothing else is left in the folder.
TEST(Win32Headless, AnOldOutputAnotherProgramHoldsStays) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{FILE_READ_ATTRIBUTES}}) {
    folder.write("weekly.sbs", "old script");
    const HANDLE holder = ::CreateFileW((folder.path() + L"\\weekly.sbs").c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const RunResult result = cmdwrap(folder, L"/Iweekly.sps /Oweekly.sbs");
    ::CloseHandle(holder);
    EXPECT_EQ(result.status, 1u) << access;
    EXPECT_EQ(firstLine(result.err), reportLine(21, 75)) << result.err;
    EXPECT_EQ(folder.read("weekly.sbs"), "old script") << access;
    EXPECT_EQ(folder.entries().size(), 4u) << access;  // ., .., the input and the old output
  }
}

// The old output named by its 8.3 name: the script takes the long-named
// file's place, and the status line shows the name as typed.
TEST(Win32Headless, AShortNameReplacesTheLongNamedFile) {
  TempFolder folder;
  folder.write("weekly.sps", fixture("weekly.sps"));
  folder.write("longoutputname.sbs", "old script");
  wchar_t shortPath[MAX_PATH];
  const DWORD length =
      ::GetShortPathNameW((folder.path() + L"\\longoutputname.sbs").c_str(), shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "the file system gives no 8.3 names";
  const std::wstring path(shortPath, length);
  const std::wstring shortName = path.substr(path.find_last_of(L'\\') + 1);
  if (shortName == L"longoutputname.sbs") GTEST_SKIP() << "the file system gives no 8.3 names";
  const RunResult result = cmdwrap(folder, L"/Iweekly.sps /O" + shortName);
  EXPECT_EQ(result.status, 0u) << result.err;
  EXPECT_EQ(folder.read("longoutputname.sbs"), fixture("weekly.sbs"));
  EXPECT_EQ(folder.entries().size(), 4u);  // no file named after the short name
  std::string typed = wideToCp932Lossy(shortName);
  for (char& c : typed) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  EXPECT_NE(result.out.find(shown("\x8fo\x97\xcd\x90\xe6:" + typed + "\r\n")), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace cmdwrap::win32
