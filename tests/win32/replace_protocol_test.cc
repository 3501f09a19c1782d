// The replace protocol on Windows at the moments another program, or the
// user, can choose: a Ctrl+C, Ctrl+Break or closing of the window right
// after the new file was made or just before the rename; another file put
// in the old output's place meanwhile; files and links left at the
// temporary names.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "script/file_writer.h"
#include "system/win32/ctrl_interrupts.h"
#include "win32/win32_folder.h"

namespace cmdwrap::win32 {
namespace {

// The files of the system, with a console event sent to the program right
// after the new file was made ("create") or when its room is set aside,
// just before the rename ("room").
class EventFiles : public FileSystem {
 public:
  EventFiles(std::string at, std::function<void()> send) : at_(std::move(at)), send_(send) {}
  InputFile& openInput(const std::string& name) override { return files_.openInput(name); }
  bool lookup(const std::string& pattern) override { return files_.lookup(pattern); }
  OutputPlace& findOutput(const std::string& name) override {
    place_.emplace(*this, files_.findOutput(name));
    return *place_;
  }
  void closeAll() override { files_.closeAll(); }

 private:
  class Place : public OutputPlace {
   public:
    Place(EventFiles& files, OutputPlace& place) : files_(files), place_(place) {}
    bool exists() const override { return place_.exists(); }
    void checkReplaceable() override { place_.checkReplaceable(); }
    void createNew() override {
      place_.createNew();
      if (files_.at_ == "create") files_.send_();
    }
    void makeRoom(const std::function<std::uint64_t()>& bytes) override {
      place_.makeRoom(bytes);
      if (files_.at_ == "room") files_.send_();
    }
    using OutputPlace::replace;
    OutputFile& replace(const std::function<void()>& lastCheck) override {
      return place_.replace(lastCheck);
    }

   private:
    EventFiles& files_;
    OutputPlace& place_;
  };

  Win32FileSystem files_;
  std::string at_;
  std::function<void()> send_;
  std::optional<Place> place_;
};

LineTable oneLine() {
  LineTable table;
  table.lineCount = 1;
  table.sourceLines[1] = "FREQ x.";
  return table;
}

// A Ctrl+C or Ctrl+Break that comes before the rename stops the run at the
// step under way, with the old output as it was and no new file left.
TEST_F(Win32Files, ACtrlCBeforeTheRenameLeavesTheOldOutputAsItWas) {
  struct Moment {
    const char* at;
    const char* output;
    unsigned position;
  };
  const std::vector<std::wstring> before = folder.entries();
  for (const Moment moment : {Moment{"create", "old.sbs", 24}, Moment{"room", "old.sbs", 21},
                              Moment{"room", "new.sbs", 24}}) {
    for (const DWORD event : {DWORD(CTRL_C_EVENT), DWORD(CTRL_BREAK_EVENT)}) {
      CtrlInterrupts interrupts;
      EventFiles files(moment.at, [event] { EXPECT_TRUE(onConsoleEvent(event)); });
      cmdwrap::testing::FakeDisplay display(false);
      Console console(display);
      const LineTable table = oneLine();
      try {
        writeScriptFile(table, moment.output, console, files, interrupts);
        ADD_FAILURE() << moment.at << ": no stop";
      } catch (const Interrupted& stop) {
        EXPECT_EQ(stop.position, moment.position) << moment.at << " " << moment.output;
      }
      files.closeAll();
      EXPECT_EQ(folder.read("old.sbs"), "old") << moment.at;
      EXPECT_EQ(folder.entries(), before) << moment.at << " " << moment.output;
    }
  }
}

// The window closed before the rename ends the program at once, the old
// output as it was; the handler waits until the files are closed.
TEST_F(Win32Files, TheWindowClosedBeforeTheRenameLeavesTheOldOutputAsItWas) {
  const std::vector<std::wstring> before = folder.entries();
  CtrlInterrupts interrupts;
  std::thread system;
  EventFiles files("create", [&] {
    system = std::thread([] { onConsoleEvent(CTRL_CLOSE_EVENT); });
    EXPECT_EQ(::WaitForSingleObject(consoleEventHandle(), 10000), WAIT_OBJECT_0);
  });
  cmdwrap::testing::FakeDisplay display(false);
  Console console(display);
  const LineTable table = oneLine();
  try {
    writeScriptFile(table, "old.sbs", console, files, interrupts);
    ADD_FAILURE() << "no ending";
  } catch (const Terminated& end) {
    EXPECT_EQ(end.outcome, Outcome::windowClosed);
  }
  files.closeAll();
  interrupts.finished();
  system.join();
  EXPECT_EQ(folder.read("old.sbs"), "old");
  EXPECT_EQ(folder.entries(), before);
}

// Another program that puts another file in the old output's place between
// the checks and the rename keeps it: the run says so.
TEST_F(Win32Files, AnotherFilePutInTheOldOnesPlaceMeanwhileIsKept) {
  const std::vector<std::wstring> before = folder.entries();
  Win32FileSystem files;
  OutputPlace& place = files.findOutput("old.sbs");
  place.checkReplaceable();
  place.createNew();
  folder.write("theirs.sbs", "theirs");
  ASSERT_TRUE(::MoveFileExW(wide(folder.name("theirs.sbs")).c_str(),
                            wide(folder.name("old.sbs")).c_str(), MOVEFILE_REPLACE_EXISTING));
  try {
    place.replace();
    ADD_FAILURE() << "replaced another program's file";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::inUse);
    EXPECT_EQ(failure.reason(), "old.sbs: another program replaced the file meanwhile");
  }
  files.closeAll();
  EXPECT_EQ(folder.read("old.sbs"), "theirs");
  EXPECT_EQ(folder.entries(), before);
}

// The replaced output keeps its hidden, system and archive attributes.
TEST_F(Win32Files, TheReplacedOutputKeepsItsAttributes) {
  const std::wstring old = wide(folder.name("old.sbs"));
  for (const DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                                 DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE)}) {
    folder.write("old.sbs", "old");
    ASSERT_TRUE(::SetFileAttributesW(old.c_str(), attributes));
    if ((::GetFileAttributesW(old.c_str()) & attributes) != attributes) {
      GTEST_SKIP() << "this file system keeps no hidden or system attribute (Wine keeps them in "
                      "extended attributes, which it lacks)";
    }
    const Result result = runWith("/Iin.sps /Oold.sbs");
    EXPECT_EQ(result.outcome, Outcome::success) << result.report << result.reason;
    EXPECT_EQ(folder.read("old.sbs"), fixture("weekly.sbs"));
    EXPECT_EQ(::GetFileAttributesW(old.c_str()) & attributes, attributes) << attributes;
  }
}

}  // namespace
}  // namespace cmdwrap::win32
