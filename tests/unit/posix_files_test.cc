/*
 * Checks name lookup, reading, deletion, locking and creation against real files in a throwaway
 * folder, with no fakes in between. The fixture makes that folder the working directory, so the
 * tests can use short relative names, and what they leave behind goes with it. Tests put files in
 * place with plain library or system calls, act through PosixFileSystem, then inspect the disk
 * independently of it. An open input or output matters beyond its own test step: it holds its file
 * against deletion until closeAll() or the end of its file system object.
 */
#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace cmdwrap::posix {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh folder of its own, as the working directory.
class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/cmdwrap-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted; otherwise later code would run in a
    // working directory that no longer exists.
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static void make(const std::string& path, const std::string& bytes = "x") {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller's next step.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Returns the cause of a refused deletion. If the deletion succeeds, the failure is recorded
  // here and io is returned, a cause that no caller in these tests expects.
  FileCause removeFailure(PosixFileSystem& files, const std::string& name) {
    try {
      files.remove(name);
    } catch (const FileFailure& failure) {
      return failure.cause();
    }
    ADD_FAILURE() << name << " was deleted";
    return FileCause::io;
  }

  fs::path folder_;
  fs::path previous_;
};

TEST_F(PosixFilesTest, NamesIgnoreCaseButTheExactSpellingWins) {
  fs::create_directory("Data");
  make("Data/Weekly.SPS", "upper");
  EXPECT_EQ(systemPath("data/weekly.sps"), "Data/Weekly.SPS");
  make("Data/weekly.sps", "exact");
  EXPECT_EQ(systemPath("data/weekly.sps"), "Data/weekly.sps");
  // No file now has the exact spelling asked for below. WEEKLY.sps wins because its second byte, E
  // (0x45), sorts before the e (0x65) of Weekly.SPS.
  make("Data/WEEKLY.sps");
  // Of several other spellings, the first in byte order.
  EXPECT_EQ(systemPath("data/Weekly.spS"), "Data/WEEKLY.sps");
  // A file still to be created gets the real spelling of its folder and keeps its own; if the
  // folder is missing too, the name comes back unchanged.
  EXPECT_EQ(systemPath("data/new.sbs"), "Data/new.sbs");
  EXPECT_EQ(systemPath("missing/new.sbs"), "missing/new.sbs");
  EXPECT_EQ(systemPath(folder_.string() + "/data/weekly.sps"),
            folder_.string() + "/Data/weekly.sps");
}

TEST_F(PosixFilesTest, NamesAreComparedAsCodePage932) {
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

TEST_F(PosixFilesTest, InputIsReadAsItIs) {
  // The explicit length of 6 keeps the NUL and the Ctrl-Z after it; without it the string would
  // end at the NUL.
  make("In.sps", std::string("a\r\nb\0\x1a", 6));
  PosixFileSystem files;
  InputFile& input = files.openInput("in.sps");
  EXPECT_EQ(input.size(), 6u);
  char buffer[16];
  EXPECT_EQ(input.read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), std::string("a\r\nb\0\x1a", 6));
}

TEST_F(PosixFilesTest, InputFailures) {
  fs::create_directory("folder");
  PosixFileSystem files;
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
      // rfind() with position 0 can only match at the start, so this requires the reason to begin
      // with the name as the caller spelled it.
      EXPECT_EQ(failure.reason().rfind(c.name + ": ", 0), 0u) << failure.reason();
    }
  }
}

TEST_F(PosixFilesTest, LookupCountsWildcardsAndHiddenEntries) {
  make(".hidden");
  fs::create_directory("Sub");
  PosixFileSystem files;
  EXPECT_TRUE(files.lookup(".hidden"));
  EXPECT_TRUE(files.lookup("sub"));
  EXPECT_TRUE(files.lookup(".h*"));
  EXPECT_TRUE(files.lookup("s?b"));
  // Sub holds no match yet, and the file added to it below is found only through a pattern that
  // names the folder.
  EXPECT_FALSE(files.lookup("*.sbs"));
  EXPECT_FALSE(files.lookup("none"));
  make("Sub/Out.SBS");
  EXPECT_TRUE(files.lookup("sub/*.sbs"));
}

TEST_F(PosixFilesTest, OnlyTheNamedFileOrLinkIsDeleted) {
  make("target.txt", "keep");
  fs::create_symlink("target.txt", "link.sbs");
  make("Old.SBS");
  PosixFileSystem files;
  files.remove("link.sbs");
  // symlink_status() looks at the link itself, where a plain exists() would follow it to its
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status("link.sbs")));
  EXPECT_EQ(contents("target.txt"), "keep");
  files.remove("old.sbs");
  EXPECT_FALSE(fs::exists("Old.SBS"));
}

TEST_F(PosixFilesTest, DeletionRefusals) {
  fs::create_directory("folder.sbs");
  ASSERT_EQ(::mkfifo("fifo.sbs", 0600), 0);
  make("readonly.sbs");
  // POSIX lets a file be unlinked whatever its own mode, as long as its folder is writable, so
  // this refusal has to come from an explicit check.
  fs::permissions("readonly.sbs", fs::perms::owner_read | fs::perms::group_read);
  make("In.sps", "input");
  // Both links lead to the file that is opened as input below. A link may otherwise be deleted,
  // but not while its target is the open input, so comparing names would not be enough.
  fs::create_hard_link("In.sps", "hard.sbs");
  fs::create_symlink("In.sps", "soft.sbs");
  PosixFileSystem files;
  files.openInput("in.sps");
  EXPECT_EQ(removeFailure(files, "folder.sbs"), FileCause::isFolder);
  EXPECT_EQ(removeFailure(files, "fifo.sbs"), FileCause::isFolder);
  EXPECT_EQ(removeFailure(files, "readonly.sbs"), FileCause::readOnly);
  for (std::string name : {"in.sps", "IN.SPS", "hard.sbs", "soft.sbs", "./in.sps"}) {
    EXPECT_EQ(removeFailure(files, name), FileCause::openHere) << name;
  }
  files.closeAll();
  EXPECT_EQ(contents("In.sps"), "input");
  EXPECT_TRUE(fs::exists("readonly.sbs"));
}

// A lock like the one another program, or another run, holds on its file.
int lockedFd(const std::string& path, short type) {
  const int fd = ::open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
  // Zeroed fields make the lock start at offset 0 and, with a length of 0, reach to the end of the
  // file however far it grows. Open file description locks also require l_pid to be 0.
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file description, not the process, so it conflicts with
  // other opens in this same test program. Ordinary F_SETLK locks of one process never conflict
  // with each other.
  EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &region), 0) << path;
  // The caller owns the descriptor; the lock lasts until it is closed.
  return fd;
}

TEST_F(PosixFilesTest, FilesAnotherProgramHoldsAreInUse) {
  make("read.sbs");
  make("written.sbs");
  make("free.sbs");
  const int reader = lockedFd("read.sbs", F_RDLCK);
  const int writer = lockedFd("written.sbs", F_WRLCK);
  PosixFileSystem files;
  EXPECT_EQ(removeFailure(files, "read.sbs"), FileCause::inUse);
  EXPECT_EQ(removeFailure(files, "written.sbs"), FileCause::inUse);
  // A file being written cannot be read as an input meanwhile.
  try {
    files.openInput("written.sbs");
    ADD_FAILURE() << "opened a file another program is writing";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::inUse);
    EXPECT_EQ(failure.reason(), "written.sbs: in use by another program");
  }
  // Another run's input and output hold their files the same way.
  PosixFileSystem other;
  other.openInput("free.sbs");
  other.create("new.sbs").writeLine("x");
  EXPECT_EQ(removeFailure(files, "free.sbs"), FileCause::inUse);
  EXPECT_EQ(removeFailure(files, "new.sbs"), FileCause::inUse);
  // The holders let go first; the same deletions that were refused above must then succeed.
  other.closeAll();
  ::close(reader);
  ::close(writer);
  for (const char* name : {"read.sbs", "written.sbs", "free.sbs", "new.sbs"}) {
    EXPECT_NO_THROW(files.remove(name)) << name;
  }
}

TEST_F(PosixFilesTest, CreationIsExclusiveAndEndsWithCtrlZ) {
  fs::create_directory("Out");
  {
    // The inner scope ends the file system's life before the contents are read, since the closing
    // Ctrl-Z is expected only once the file is finished.
    PosixFileSystem files;
    OutputFile& out = files.create("out/new.sbs");
    out.writeLine("Sub macrocompile()");
    out.writeLine("");
    EXPECT_THROW(files.create("out/new.sbs"), FileFailure);
  }
  EXPECT_EQ(contents("Out/new.sbs"), "Sub macrocompile()\r\n\r\n\x1a");
  // The link's target does not exist, yet the name itself is taken. Creation that followed the
  // link would make elsewhere.txt.
  fs::create_symlink("elsewhere.txt", "dangling.sbs");
  PosixFileSystem files;
  EXPECT_THROW(files.create("dangling.sbs"), FileFailure);
  EXPECT_FALSE(fs::exists("elsewhere.txt"));
  try {
    files.create("nodir/x.sbs");
    ADD_FAILURE();
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::notFound);
  }
}

// The room a script sets aside for itself is the file's own only while it is
// written: a script that ends short of it, as a stopped or failed run's does,
// keeps no block beyond its end.
TEST_F(PosixFilesTest, RoomSetAsideIsGivenBackByAScriptThatEndsShort) {
  constexpr std::uint64_t room = 8 << 20;
  PosixFileSystem files;
  OutputFile& file = files.create("short.sbs");
  file.reserve(room);
  struct stat info {};
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 MiB set aside
  // shows as at least 16384 of them.
  if (static_cast<std::uint64_t>(info.st_blocks) * 512 < room) {
    GTEST_SKIP() << "this file system sets no room aside for a file in advance";
  }
  file.writeLine("x");
  file.close();
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  EXPECT_EQ(contents("short.sbs"), "x\r\n\x1a");
  // The file is 4 bytes long, but its smallest allocation varies between file systems; a limit of
  // 1 MiB allows for that and still shows that the reserved room was released.
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, room / 8);
}

}  // namespace
}  // namespace cmdwrap::posix
