// The Windows file layer's tests on the system's own file system (under
// Wine, its emulation of one): a folder of their own with an input and an
// old output, and the program's main sequence run on it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "support/fakes.h"
#include "support/random_bytes.h"
#include "system/win32/text.h"
#include "system/win32/win32_files.h"
#include "win32/support.h"

namespace cmdwrap::win32 {

using cmdwrap::testing::CountingBytes;
using cmdwrap::testing::nameNumber;
using cmdwrap::testing::sameBytes;
using cmdwrap::testing::sameBytesName;
using testing::fixture;
using testing::InFolder;
using testing::TempFolder;
using testing::wide;

inline const std::string outputLabel = "\x8fo\x97\xcd\x90\xe6:";  // 出力先:

// "cmdwrap [P行]:エラー[N]" in code page 932.
inline std::string reportLine(unsigned position, int number) {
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

}  // namespace cmdwrap::win32
