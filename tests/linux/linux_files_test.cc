#include "system/linux/linux_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include "support/random_bytes.h"

namespace cmdwrap::linux_system {
namespace {

using testing::CountingBytes;
using testing::nameNumber;
using testing::sameBytes;
using testing::sameBytesName;

namespace fs = std::filesystem;

// Runs each test in a fresh folder of its own, as the working directory.
class LinuxFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cmdwrap-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static void make(const std::string& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The cause that refuses to replace what `name` finds.
  FileCause refusal(LinuxFileSystem& files, const std::string& name) {
    try {
      files.findOutput(name).checkReplaceable();
    } catch (const FileFailure& failure) {
      return failure.cause();
    }
    ADD_FAILURE() << name << " may be replaced";
    return FileCause::io;
  }
  // Writes `line` as the script into the place of `name`.
  static void replaceWith(LinuxFileSystem& files, const std::string& name,
                          const std::string& line) {
    OutputPlace& place = files.findOutput(name);
    place.checkReplaceable();
    place.createNew();
    OutputFile& out = place.replace();
    out.writeLine(line);
    out.finish();
    out.close();
  }
  // The entries of the folder, whatever they are.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  fs::path previous_;
};

TEST_F(LinuxFilesTest, NamesIgnoreCaseAndOneMatchIsTaken) {
  fs::create_directory("Data");
  make("Data/Weekly.SPS", "upper");
  EXPECT_EQ(systemPath("data/weekly.sps"), "Data/Weekly.SPS");
  EXPECT_EQ(systemPath("data/new.sbs"), "Data/new.sbs");
  EXPECT_EQ(systemPath("missing/new.sbs"), "missing/new.sbs");
  EXPECT_EQ(systemPath(folder_.string() + "/data/weekly.sps"),
            folder_.string() + "/Data/Weekly.SPS");
  EXPECT_EQ(resolveName("data/weekly.sps").ambiguity, "");
}

TEST_F(LinuxFilesTest, SeveralMatchesApartFromCaseAreAmbiguous) {
  // The exact spelling among them too: the command line's names are lower
  // case, so that it may not be the one meant.
  fs::create_directory("Data");
  make("Data/Weekly.SPS");
  make("Data/weekly.sps");
  make("Data/WEEKLY.sps");
  struct Case {
    std::string name;
    std::string ambiguity;
  };
  const Case cases[] = {
      {"data/weekly.sps",
       "data/weekly.sps: several entries match \"weekly.sps\" apart from case: WEEKLY.sps "
       "Weekly.SPS weekly.sps"},
      {"data/weekly.sps/x", "data/weekly.sps/x: several entries match \"weekly.sps\""},
      {"DATA/Weekly.sps", "DATA/Weekly.sps: several entries match"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveName(c.name).ambiguity.rfind(c.ambiguity, 0), 0u)
        << c.name << ": " << resolveName(c.name).ambiguity;
    try {
      systemPath(c.name);
      ADD_FAILURE() << c.name;
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::ambiguous);
    }
  }
  // In a folder on the way.
  fs::create_directory("DATA");
  EXPECT_NE(resolveName("data/new.sbs").ambiguity, "");
  EXPECT_EQ(resolveName("other.sbs").ambiguity, "");
}

TEST_F(LinuxFilesTest, NamesAreComparedAsCodePage932) {
  // Code page 932 turns WAVE DASH into FULLWIDTH TILDE and YEN SIGN into a
  // backslash: a file whose name holds one is another file, never matched
  // through the changed form.
  make(
      "a\xe3\x80\x9c"
      "b.sps",
      "wave");
  make("\xc2\xa5x.sbs", "yen");
  EXPECT_EQ(systemPath("a\x81\x60"
                       "b.sps"),
            "a\xef\xbd\x9e"
            "b.sps");
  EXPECT_EQ(systemPath("\\X.sbs"), "\\X.sbs");
  make("\xe6\x97\xa5\xe6\x9c\xac.SPS");  // 日本.SPS
  EXPECT_EQ(systemPath("\x93\xfa\x96\x7b.sps"), "\xe6\x97\xa5\xe6\x9c\xac.SPS");
}

TEST_F(LinuxFilesTest, InputIsReadAsItIs) {
  make("In.sps", std::string("a\r\nb\0\x1a", 6));
  LinuxFileSystem files;
  InputFile& input = files.openInput("in.sps");
  EXPECT_EQ(input.size(), 6u);
  char buffer[16];
  EXPECT_EQ(input.read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), std::string("a\r\nb\0\x1a", 6));
}

TEST_F(LinuxFilesTest, AMissingInputOrAFolderIsRefusedWithItsCause) {
  fs::create_directory("folder");
  LinuxFileSystem files;
  struct Case {
    std::string name;
    FileCause cause;
  };
  for (const Case& c :
       {Case{"none.sps", FileCause::notFound}, Case{"nodir/none.sps", FileCause::notFound},
        Case{"folder", FileCause::isFolder}}) {
    try {
      files.openInput(c.name);
      ADD_FAILURE() << c.name;
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), c.cause) << c.name;
      EXPECT_EQ(failure.reason().rfind(c.name + ": ", 0), 0u) << failure.reason();
    }
  }
}

TEST_F(LinuxFilesTest, LookupCountsWildcardsAndHiddenEntries) {
  make(".hidden");
  fs::create_directory("Sub");
  LinuxFileSystem files;
  EXPECT_TRUE(files.lookup(".hidden"));
  EXPECT_TRUE(files.lookup("sub"));
  EXPECT_TRUE(files.lookup(".h*"));
  EXPECT_TRUE(files.lookup("s?b"));
  EXPECT_FALSE(files.lookup("*.sbs"));
  EXPECT_FALSE(files.lookup("none"));
  make("Sub/Out.SBS");
  EXPECT_TRUE(files.lookup("sub/*.sbs"));
}

TEST_F(LinuxFilesTest, TheScriptTakesThePlaceOfTheEntryTheNameFound) {
  make("target.txt", "keep");
  fs::create_symlink("target.txt", "link.sbs");
  fs::create_symlink("nowhere.txt", "dangling.sbs");
  make("Old.SBS", "old");
  LinuxFileSystem files;
  // A link to a regular file, or to nothing, is replaced itself.
  replaceWith(files, "link.sbs", "a");
  EXPECT_EQ(fs::symlink_status("link.sbs").type(), fs::file_type::regular);
  EXPECT_EQ(contents("link.sbs"), "a\r\n\x1a");
  EXPECT_EQ(contents("target.txt"), "keep");
  replaceWith(files, "dangling.sbs", "b");
  EXPECT_EQ(contents("dangling.sbs"), "b\r\n\x1a");
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  // The entry keeps its own spelling; a new file gets the name as given.
  replaceWith(files, "old.sbs", "c");
  EXPECT_EQ(contents("Old.SBS"), "c\r\n\x1a");
  replaceWith(files, "new.sbs", "d");
  EXPECT_EQ(contents("new.sbs"), "d\r\n\x1a");
  files.closeAll();
  EXPECT_EQ(entries(), (std::vector<std::string>{"Old.SBS", "dangling.sbs", "link.sbs", "new.sbs",
                                                 "target.txt"}));
}

TEST_F(LinuxFilesTest, TheOldFileStaysUntilTheNewOneTakesItsPlace) {
  make("old.sbs", "old");
  LinuxFileSystem files;
  OutputPlace& place = files.findOutput("old.sbs");
  EXPECT_TRUE(place.exists());
  place.checkReplaceable();
  place.createNew();
  // The new file stands beside the old one, which is untouched.
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(contents("old.sbs"), "old");
  OutputFile& out = place.replace();
  EXPECT_EQ(entries(), std::vector<std::string>{"old.sbs"});
  EXPECT_EQ(contents("old.sbs"), "");
  out.writeLine("x");
  // A place given up before the new file took its place leaves no trace.
  make("other.sbs", "other");
  files.findOutput("other.sbs").createNew();
  files.closeAll();
  EXPECT_EQ(entries(), (std::vector<std::string>{"old.sbs", "other.sbs"}));
  EXPECT_EQ(contents("old.sbs"), "x\r\n\x1a");
  EXPECT_EQ(contents("other.sbs"), "other");
}

TEST_F(LinuxFilesTest, ANameThatChangedMeanwhileIsNotReplaced) {
  make("old.sbs", "old");
  LinuxFileSystem files;
  OutputPlace& place = files.findOutput("old.sbs");
  place.checkReplaceable();
  place.createNew();
  // Another program puts another file in its place.
  make("elsewhere.sbs", "theirs");
  fs::rename("elsewhere.sbs", "old.sbs");
  EXPECT_THROW(place.replace(), FileFailure);
  OutputPlace& none = files.findOutput("new.sbs");
  none.createNew();
  make("new.sbs", "theirs too");
  try {
    none.replace();
    ADD_FAILURE() << "replaced a file that appeared meanwhile";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::exists);
  }
  EXPECT_EQ(contents("old.sbs"), "theirs");
  EXPECT_EQ(contents("new.sbs"), "theirs too");
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.sbs", "old.sbs"}));
}

TEST_F(LinuxFilesTest, FoldersDevicesReadOnlyAndOpenFilesAreNotReplaced) {
  fs::create_directory("folder.sbs");
  ASSERT_EQ(::mkfifo("fifo.sbs", 0600), 0);
  make("readonly.sbs");
  fs::permissions("readonly.sbs", fs::perms::owner_read | fs::perms::group_read);
  make("In.sps", "input");
  fs::create_hard_link("In.sps", "hard.sbs");
  fs::create_symlink("In.sps", "soft.sbs");
  fs::create_symlink("folder.sbs", "tofolder.sbs");
  fs::create_symlink("fifo.sbs", "tofifo.sbs");
  fs::create_symlink("loop.sbs", "loop.sbs");
  std::vector<std::string> refused = {"folder.sbs", "fifo.sbs", "tofolder.sbs", "tofifo.sbs",
                                      "loop.sbs"};
  if (fs::exists("/proc/self/status")) {  // a chroot may have no /proc
    fs::create_symlink("/proc/self/status", "toproc.sbs");
    fs::create_symlink("/proc/self/fd/0", "tofd.sbs");
    fs::create_symlink("tofd.sbs", "totofd.sbs");
    refused.insert(refused.end(), {"toproc.sbs", "tofd.sbs", "totofd.sbs"});
  }
  LinuxFileSystem files;
  files.openInput("in.sps");
  for (const std::string& name : refused) {
    EXPECT_EQ(refusal(files, name), FileCause::isFolder) << name;
  }
  EXPECT_EQ(refusal(files, "readonly.sbs"), FileCause::readOnly);
  for (std::string name : {"in.sps", "IN.SPS", "hard.sbs", "soft.sbs", "./in.sps"}) {
    EXPECT_EQ(refusal(files, name), FileCause::openHere) << name;
  }
  files.closeAll();
  EXPECT_EQ(contents("In.sps"), "input");
  EXPECT_TRUE(fs::exists("readonly.sbs"));
}

// A lock like the one another program, or another run, holds on its file.
int lockedFd(const std::string& path, short type) {
  const int fd = ::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &region), 0) << path;
  return fd;
}

TEST_F(LinuxFilesTest, FilesAnotherProgramHoldsAreInUse) {
  make("read.sbs");
  make("written.sbs");
  make("free.sbs");
  const int reader = lockedFd("read.sbs", F_RDLCK);
  const int writer = lockedFd("written.sbs", F_WRLCK);
  LinuxFileSystem files;
  EXPECT_EQ(refusal(files, "read.sbs"), FileCause::inUse);
  EXPECT_EQ(refusal(files, "written.sbs"), FileCause::inUse);
  // A file being written cannot be read as an input meanwhile.
  try {
    files.openInput("written.sbs");
    ADD_FAILURE() << "opened a file another program is writing";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::inUse);
    EXPECT_EQ(failure.reason(), "written.sbs: in use by another program");
  }
  // Another run's input and output hold their files the same way.
  LinuxFileSystem other;
  other.openInput("free.sbs");
  OutputPlace& place = other.findOutput("new.sbs");
  place.createNew();
  place.replace().writeLine("x");
  EXPECT_EQ(refusal(files, "free.sbs"), FileCause::inUse);
  EXPECT_EQ(refusal(files, "new.sbs"), FileCause::inUse);
  // Both kinds of lock: a program that uses flock sees them as well.
  for (const char* name : {"free.sbs", "new.sbs"}) {
    const int fd = ::open(name, O_RDONLY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << name;
    ::close(fd);
  }
  other.closeAll();
  ::close(reader);
  ::close(writer);
  for (const char* name : {"read.sbs", "written.sbs", "free.sbs", "new.sbs"}) {
    EXPECT_NO_THROW(files.findOutput(name).checkReplaceable()) << name;
  }
}

TEST_F(LinuxFilesTest, FilesAnotherProgramHoldsWithFlockAreInUse) {
  make("shared.sbs");
  make("exclusive.sbs");
  const int shared = ::open("shared.sbs", O_RDONLY);
  const int exclusive = ::open("exclusive.sbs", O_RDONLY);
  ASSERT_EQ(::flock(shared, LOCK_SH), 0);
  ASSERT_EQ(::flock(exclusive, LOCK_EX), 0);
  LinuxFileSystem files;
  EXPECT_EQ(refusal(files, "shared.sbs"), FileCause::inUse);
  EXPECT_EQ(refusal(files, "exclusive.sbs"), FileCause::inUse);
  // As an input: a file others read is read too; one held exclusively is
  // being written.
  EXPECT_NO_THROW(files.openInput("shared.sbs"));
  try {
    files.openInput("exclusive.sbs");
    ADD_FAILURE() << "opened a file another program holds exclusively";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::inUse);
  }
  ::close(shared);
  ::close(exclusive);
}

TEST_F(LinuxFilesTest, FilesAndLinksPlantedAtTheTemporaryNamesStayUntouched) {
  make("secret", "secret");
  make(nameNumber(0), "planted");
  fs::create_symlink("secret", nameNumber(1));
  fs::create_symlink("nowhere", nameNumber(2));
  make("out.sbs", "old");
  LinuxFileSystem files{CountingBytes{}};
  replaceWith(files, "out.sbs", "new");
  EXPECT_EQ(contents("out.sbs"), "new\r\n\x1a");
  EXPECT_EQ(contents(nameNumber(0)), "planted");
  EXPECT_EQ(fs::read_symlink(nameNumber(1)), "secret");
  EXPECT_EQ(fs::read_symlink(nameNumber(2)), "nowhere");
  EXPECT_EQ(contents("secret"), "secret");
  EXPECT_FALSE(fs::exists("nowhere"));
  EXPECT_EQ(entries().size(), 5u);
}

TEST_F(LinuxFilesTest, WhenEveryTemporaryNameIsTakenTheReportSaysSo) {
  make("secret", "secret");
  fs::create_symlink("secret", sameBytesName());
  make("out.sbs", "old");
  LinuxFileSystem files{sameBytes};
  testing::expectNoTemporaryName(files.findOutput("out.sbs"), "out.sbs");
  EXPECT_EQ(contents("out.sbs"), "old");
  EXPECT_EQ(contents("secret"), "secret");
  EXPECT_EQ(entries().size(), 3u);
}

TEST_F(LinuxFilesTest, TheNewFileEndsWithCtrlZAndCreationFailuresLeaveNothing) {
  fs::create_directory("Out");
  {
    LinuxFileSystem files;
    OutputPlace& place = files.findOutput("out/new.sbs");
    EXPECT_FALSE(place.exists());
    place.createNew();
    OutputFile& out = place.replace();
    out.writeLine("Sub macrocompile()");
    out.writeLine("");
  }
  EXPECT_EQ(contents("Out/new.sbs"), "Sub macrocompile()\r\n\r\n\x1a");
  LinuxFileSystem files;
  struct Case {
    std::string name;
    FileCause cause;
  };
  const Case cases[] = {
      {"nodir/x.sbs", FileCause::notFound},
      {"out/new.sbs/x.sbs", FileCause::notFound},
      {"out/", FileCause::isFolder},
  };
  for (const Case& c : cases) {
    try {
      files.findOutput(c.name).createNew();
      ADD_FAILURE() << c.name;
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), c.cause) << c.name;
      EXPECT_EQ(failure.reason().rfind(c.name + ": ", 0), 0u) << failure.reason();
    }
  }
  // A name the system refuses is refused when the new file takes it.
  const std::string longName(256, 'n');
  OutputPlace& place = files.findOutput(longName);
  place.createNew();
  try {
    place.replace();
    ADD_FAILURE();
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::badName);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"Out"});
  EXPECT_EQ(fs::directory_iterator("Out")->path().filename(), "new.sbs");
}

TEST(LinuxInputChecks, AMappedInputThatLostPagesWasCutChangedOrUnreadable) {
  struct Case {
    bool lost;
    std::uint64_t sizeNow;
    int rereadError;
    std::optional<FileCause> cause;
    std::string says;
  };
  const Case cases[] = {
      {false, 100, 0, std::nullopt, ""},
      {false, 200, 0, std::nullopt, ""},
      {true, 40, 0, FileCause::changed, "made it shorter while it was read"},
      {false, 40, 0, FileCause::changed, "made it shorter while it was read"},
      // A disk error is a read error, not a shorter file.
      {true, 100, EIO, FileCause::io, "in.sps: Input/output error"},
      {true, 100, 0, FileCause::changed, "in.sps: the input changed while it was read"},
  };
  for (const Case& c : cases) {
    const auto failure = mappedInputFailure("in.sps", c.lost, c.sizeNow, 100, c.rereadError);
    ASSERT_EQ(failure.has_value(), c.cause.has_value()) << c.lost << " " << c.sizeNow;
    if (!failure) continue;
    EXPECT_EQ(failure->cause(), *c.cause) << failure->reason();
    EXPECT_NE(failure->reason().find(c.says), std::string::npos) << failure->reason();
  }
}

TEST(LinuxInputChecks, AnInputIsUnchangedOnlyWhenItsNameSizeAndTimesAre) {
  struct stat before {};
  before.st_dev = 1;
  before.st_ino = 2;
  before.st_size = 100;
  before.st_mtim = {10, 1};
  before.st_ctim = {10, 1};
  const auto with = [&](auto change) {
    struct stat now = before;
    change(now);
    return now;
  };
  struct Case {
    struct stat now;
    std::optional<struct stat> byName;
    std::string says;  // "" for unchanged
  };
  const Case cases[] = {
      {before, before, ""},
      {with([](struct stat& s) {
         s.st_atim = {20, 0};
       }),
       before, ""},
      {with([](struct stat& s) { s.st_mtim.tv_nsec = 2; }), before, "another program wrote it"},
      {with([](struct stat& s) { s.st_ctim.tv_sec = 11; }), before, "another program wrote it"},
      {with([](struct stat& s) { s.st_size = 40; }), before, "made it shorter"},
      {with([](struct stat& s) { s.st_size = 140; }), before, "it grew from 100 to 140 bytes"},
      {before, std::nullopt, "its name leads to no file now"},
      {before, with([](struct stat& s) { s.st_ino = 3; }), "its name leads to another file now"},
  };
  for (const Case& c : cases) {
    const auto failure = inputChange("in.sps", before, c.now, c.byName);
    if (c.says.empty()) {
      EXPECT_FALSE(failure.has_value()) << failure->reason();
      continue;
    }
    ASSERT_TRUE(failure.has_value()) << c.says;
    EXPECT_EQ(failure->cause(), FileCause::changed);
    EXPECT_NE(failure->reason().find(c.says), std::string::npos) << failure->reason();
    // Grown is no cut: only a shorter file says so.
    EXPECT_EQ(failure->reason().find("shorter") != std::string::npos, c.says == "made it shorter")
        << failure->reason();
  }
}

// The room a script sets aside for itself is the file's own only while it is
// written: a script that ends short of it, as a stopped or failed run's does,
// keeps no block beyond its end.
TEST_F(LinuxFilesTest, RoomSetAsideIsGivenBackByAScriptThatEndsShort) {
  constexpr std::uint64_t room = 8 << 20;
  LinuxFileSystem files;
  OutputPlace& place = files.findOutput("short.sbs");
  place.createNew();
  OutputFile& file = place.replace();
  file.reserve(room);
  struct stat info {};
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  if (static_cast<std::uint64_t>(info.st_blocks) * 512 < room) {
    GTEST_SKIP() << "this file system sets no room aside for a file in advance";
  }
  file.writeLine("x");
  file.close();
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  EXPECT_EQ(contents("short.sbs"), "x\r\n\x1a");
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, room / 8);
}

}  // namespace
}  // namespace cmdwrap::linux_system
