// Helpers for the Windows tests: a temporary folder of the test's own, files
// in it by code-page-932 name, and running cmdwrap.exe with a command line
// exactly as given, its output going to files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cmdwrap::win32::testing {

// A fresh folder under the system's temporary folder, removed afterwards
// with everything in it (read-only files included).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }
  // The full name of an entry, in code page 932.
  std::string name(const std::string& entry) const;
  void write(const std::string& entry, const std::string& bytes) const;
  std::string read(const std::string& entry) const;  // empty when missing
  bool exists(const std::string& entry) const;
  void makeFolder(const std::string& entry) const;
  // The names of its entries, in the order the system lists them.
  std::vector<std::wstring> entries() const;

 private:
  std::wstring path_;
};

std::wstring wide(const std::string& cp932);

// A whole file's bytes, by code-page-932 name ("" when it cannot be read).
std::string readFile(const std::string& name);
void writeFile(const std::string& name, const std::string& bytes);

// Makes `folder` the current folder until the object goes.
class InFolder {
 public:
  explicit InFolder(const TempFolder& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::wstring saved_;
};

struct RunResult {
  unsigned long status = 0;
  std::string out;  // standard output's bytes
  std::string err;  // standard error's bytes
};

// Runs `program` with the command line `commandLine` (the whole line, the
// program's name included, exactly as given) in `folder`. Standard input is
// the NUL device; standard output and error go to files. It has no console,
// or, with `onThisConsole`, shares this process's. Fails the test when the
// program does not end within a minute.
std::optional<RunResult> runProgram(const std::wstring& program, const std::wstring& commandLine,
                                    const TempFolder& folder, bool onThisConsole = false);

// The console of this process (a new one when it has none) as standard
// output while the object lives; made() says whether there is one, and
// problem() why not. Under Wine only a terminal gives one, so the tests that
// need it run in tests/win32/console.sh's tmux pane.
class OwnConsole {
 public:
  OwnConsole();
  ~OwnConsole();
  OwnConsole(const OwnConsole&) = delete;
  OwnConsole& operator=(const OwnConsole&) = delete;
  bool made() const { return output_ != nullptr; }
  const std::string& problem() const { return problem_; }

 private:
  bool allocated_ = false;
  std::string problem_;
  void* savedOutput_ = nullptr;  // standard output's handle before
  void* output_ = nullptr;       // CONOUT$ while it lives
};

// A file of tests/fixtures.
std::string fixture(const std::string& name);

// A path as the W functions take it: a Unix path from the build (as under
// Wine) becomes the Z: drive's.
std::wstring systemPath(const std::string& path);

}  // namespace cmdwrap::win32::testing
