/*
 * Gives the Windows tests scratch folders, whole-file reads and writes, a child process whose
 * output is captured, and a console as standard output. Names in code page 932 pass through wide()
 * and join the wide folder path, so the file calls are the W functions. runProgram points the
 * child's streams at files in a second TempFolder and reads them back after the child ends. The
 * classes undo their work in destructors, so an InFolder must go before the TempFolder it entered:
 * Windows does not remove a process's current folder.
 */
#include "win32/support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "system/win32/text.h"

namespace cmdwrap::win32::testing {
namespace {

// Works depth first, because RemoveDirectoryW takes only an empty folder. Results are ignored: an
// entry that is still held open stays, and so do the folders above it.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring entry = found.cFileName;
      // Following "." would recurse without end. In a do-while, continue still runs the
      // FindNextFileW condition.
      if (entry == L"." || entry == L"..") continue;
      const std::wstring full = path + L"\\" + entry;
      ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      // These attributes date from the listing, so the reset above, needed because DeleteFileW
      // refuses read-only files, has not cleared the folder bit.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(full);
      } else {
        ::DeleteFileW(full.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path.c_str());
}

std::wstring makeTempFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // A length above MAX_PATH is the size the buffer would have needed, not a path.
  if (length == 0 || length > MAX_PATH) return L"";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring path =
        std::wstring(base) + L"cmdwrap-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(::GetTickCount64() % 100000) + L"-" + std::to_wstring(attempt);
    // Creating the folder is what claims the name, since the call fails on an existing one.
    // Process 4312 at tick 8123456 tries cmdwrap-test-4312-23456-0, then the same name ending in
    // -1.
    if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
  return L"";
}

}  // namespace

std::wstring wide(const std::string& cp932) {
  const auto converted = cp932ToWide(cp932);
  EXPECT_TRUE(converted.has_value()) << cp932;
  return converted.value_or(L"");
}

// Shares everything, so a test can read a file that another handle is still writing. A missing
// file and an empty one both give "".
std::string readWide(const std::wstring& name) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

std::string readFile(const std::string& name) { return readWide(wide(name)); }

void writeWide(const std::wstring& name, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
  DWORD wrote = 0;
  // Empty content skips the write, leaving wrote at 0, which matches the size. The check waits
  // until the handle is closed, because a failed ASSERT returns at once.
  const bool ok = bytes.empty() || ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                               &wrote, nullptr);
  ::CloseHandle(file);
  ASSERT_TRUE(ok && wrote == bytes.size());
}

void writeFile(const std::string& name, const std::string& bytes) { writeWide(wide(name), bytes); }

TempFolder::TempFolder() : path_(makeTempFolder()) {
  EXPECT_FALSE(path_.empty()) << "no temporary folder";
}

TempFolder::~TempFolder() {
  if (!path_.empty()) removeTree(path_);
}

std::string TempFolder::name(const std::string& entry) const {
  // Only the folder's path is converted; entry is already in code page 932.
  return wideToCp932Lossy(path_) + "\\" + entry;
}

void TempFolder::write(const std::string& entry, const std::string& bytes) const {
  writeWide(path_ + L"\\" + wide(entry), bytes);
}

std::string TempFolder::read(const std::string& entry) const {
  return readWide(path_ + L"\\" + wide(entry));
}

bool TempFolder::exists(const std::string& entry) const {
  return ::GetFileAttributesW((path_ + L"\\" + wide(entry)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void TempFolder::makeFolder(const std::string& entry) const {
  EXPECT_TRUE(::CreateDirectoryW((path_ + L"\\" + wide(entry)).c_str(), nullptr)) << entry;
}

// The list includes "." and "..", so a folder with three files gives five names.
std::vector<std::wstring> TempFolder::entries() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((path_ + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

InFolder::InFolder(const TempFolder& folder) {
  wchar_t current[MAX_PATH + 1];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, current);
  // When the current folder's path does not fit, saved_ stays empty and the destructor changes
  // nothing.
  if (length > 0 && length <= MAX_PATH) saved_ = current;
  EXPECT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
}

InFolder::~InFolder() {
  if (!saved_.empty()) ::SetCurrentDirectoryW(saved_.c_str());
}

std::optional<RunResult> runProgram(const std::wstring& program, const std::wstring& commandLine,
                                    const TempFolder& folder, bool onThisConsole) {
  // A separate folder keeps out.txt and err.txt out of the listing of the folder under test.
  TempFolder streams;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring outName = streams.path() + L"\\out.txt";
  const std::wstring errName = streams.path() + L"\\err.txt";
  const auto openStream = [&](const std::wstring& name) {
    return ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = openStream(outName);
  const HANDLE err = openStream(errName);
  const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets a modifiable, NUL-terminated copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  // DETACHED_PROCESS: no console, as for a program started by a service or
  // with its output redirected in a script.
  const DWORD flags = onThisConsole ? 0 : DETACHED_PROCESS;
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, folder.path().c_str(), &startup, &process);
  // Read before the CloseHandle calls, which could replace the error. The child has inherited its
  // own copies of the three handles.
  const DWORD startError = ::GetLastError();
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) {
    ADD_FAILURE() << "cannot start the program: error " << startError;
    return std::nullopt;
  }
  ::CloseHandle(process.hThread);
  const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
  // After the kill, a wait of up to five seconds lets the child release its output files before
  // streams is removed.
  if (waited != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    ADD_FAILURE() << "the program did not end within a minute";
    return std::nullopt;
  }
  RunResult result;
  ::GetExitCodeProcess(process.hProcess, &result.status);
  ::CloseHandle(process.hProcess);
  result.out = readWide(outName);
  result.err = readWide(errName);
  return result;
}

namespace {

// The active screen buffer of this process's console, or nullptr.
HANDLE consoleOutput() {
  const HANDLE output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so it confirms what was opened.
  if (::GetConsoleMode(output, &mode)) return output;
  ::CloseHandle(output);
  return nullptr;
}

}  // namespace

OwnConsole::OwnConsole() {
  HANDLE output = consoleOutput();
  // A process can have only one console, so any old one is detached before AllocConsole.
  if (!output) {
    ::FreeConsole();
    allocated_ = ::AllocConsole();
    output = allocated_ ? consoleOutput() : nullptr;
  }
  if (!output) {
    problem_ =
        "no console here (under Wine only a terminal gives one; tests/win32/console.sh runs "
        "these tests in one)";
    // Freed here because the destructor returns early when output_ is null.
    if (allocated_) ::FreeConsole();
    return;
  }
  output_ = output;
  savedOutput_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, output);
}

OwnConsole::~OwnConsole() {
  if (!output_) return;
  ::SetStdHandle(STD_OUTPUT_HANDLE, static_cast<HANDLE>(savedOutput_));
  ::CloseHandle(static_cast<HANDLE>(output_));
  // A console that was there before the object stays attached.
  if (allocated_) ::FreeConsole();
}

std::wstring systemPath(const std::string& path) {
  std::wstring converted;
  // "/src/a.txt" becomes "Z:\src\a.txt", while "C:/src" only has its slashes turned. Characters
  // are widened one by one without decoding, so paths are expected in ASCII.
  if (!path.empty() && path[0] == '/') converted = L"Z:";
  for (const char c : path) converted += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return converted;
}

std::string fixture(const std::string& name) {
  // A missing fixture reads as "" and reports no failure by itself.
  return readWide(systemPath(CMDWRAP_FIXTURES "/" + name));
}

}  // namespace cmdwrap::win32::testing
