/*
 * Drives LinuxFileSystem against real files, links, pipes and locks in the current folder, then
 * compares what the folder holds with what it should. An output goes through findOutput,
 * checkReplaceable, createNew, replace and writeLine in that order, and the tests disturb the
 * folder between those steps to see which one notices. The new contents stand under a temporary
 * name until replace gives them the final one, so counting the entries also shows whether a
 * temporary file was left behind. A finished script ends with the byte 0x1A.
 */
#include "system/linux/linux_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linux/linux_folder.h"
#include "support/random_bytes.h"

namespace cmdwrap::linux_system {
namespace {

using testing::CountingBytes;
using testing::nameNumber;
using testing::sameBytes;
using testing::sameBytesName;

TEST_F(LinuxFilesTest, TheScriptTakesThePlaceOfTheEntryTheNameFound) {
  make("target.txt", "keep");
  fs::create_symlink("target.txt", "link.sbs");
  fs::create_symlink("nowhere.txt", "dangling.sbs");
  make("Old.SBS", "old");
  LinuxFileSystem files;
  // A link to a regular file, or to nothing, is replaced itself.
  replaceWith(files, "link.sbs", "a");
  // symlink_status does not follow links, so this fails if link.sbs is still a link; a plain
  // status would report its target as regular.
  EXPECT_EQ(fs::symlink_status("link.sbs").type(), fs::file_type::regular);
  EXPECT_EQ(contents("link.sbs"), "a\r\n\x1a");
  EXPECT_EQ(contents("target.txt"), "keep");
  replaceWith(files, "dangling.sbs", "b");
  EXPECT_EQ(contents("dangling.sbs"), "b\r\n\x1a");
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  // The entry keeps its own spelling; a new file gets the name as given.
  replaceWith(files, "old.sbs", "c");
  EXPECT_EQ(contents("Old.SBS"), "c\r\n\x1a");
  replaceWith(files, "new.sbs", "d");
  EXPECT_EQ(contents("new.sbs"), "d\r\n\x1a");
  files.closeAll();
  // The four entries made above plus new.sbs: neither a temporary file nor a second spelling of
  // Old.SBS is left.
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
  // Empty, because the name already belongs to the new file and no line has been written yet.
  EXPECT_EQ(contents("old.sbs"), "");
  out.writeLine("x");
  // A place given up before the new file took its place leaves no trace.
  make("other.sbs", "other");
  files.findOutput("other.sbs").createNew();
  // Finishes old.sbs with its 0x1A and removes the new file for other.sbs, which never reached
  // replace.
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
  // The name exists as before but now leads to a different file, so finding the name again is not
  // enough for replace to go ahead.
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
  // Both temporary files are gone as soon as replace fails: closeAll has not run and `files` is
  // still alive.
  EXPECT_EQ(entries(), (std::vector<std::string>{"new.sbs", "old.sbs"}));
}

TEST_F(LinuxFilesTest, FoldersDevicesReadOnlyAndOpenFilesAreNotReplaced) {
  fs::create_directory("folder.sbs");
  ASSERT_EQ(::mkfifo("fifo.sbs", 0600), 0);
  make("readonly.sbs");
  // Leaves mode 0440, with no write permission even for the owner.
  fs::permissions("readonly.sbs", fs::perms::owner_read | fs::perms::group_read);
  make("In.sps", "input");
  fs::create_hard_link("In.sps", "hard.sbs");
  fs::create_symlink("In.sps", "soft.sbs");
  fs::create_symlink("folder.sbs", "tofolder.sbs");
  fs::create_symlink("fifo.sbs", "tofifo.sbs");
  // A link to itself never resolves, so there is no target whose type could be looked at.
  fs::create_symlink("loop.sbs", "loop.sbs");
  std::vector<std::string> refused = {"folder.sbs", "fifo.sbs", "tofolder.sbs", "tofifo.sbs",
                                      "loop.sbs"};
  if (fs::exists("/proc/self/status")) {  // a chroot may have no /proc
    // The system reports /proc/self/status as a regular file, so the file type alone would let
    // this link pass as one to replace.
    fs::create_symlink("/proc/self/status", "toproc.sbs");
    fs::create_symlink("/proc/self/fd/0", "tofd.sbs");
    fs::create_symlink("tofd.sbs", "totofd.sbs");
    refused.insert(refused.end(), {"toproc.sbs", "tofd.sbs", "totofd.sbs"});
  }
  LinuxFileSystem files;
  // The input has to stay open during the checks below, since openHere is expected only for a file
  // this same object holds.
  files.openInput("in.sps");
  for (const std::string& name : refused) {
    EXPECT_EQ(refusal(files, name), FileCause::isFolder) << name;
  }
  EXPECT_EQ(refusal(files, "readonly.sbs"), FileCause::readOnly);
  // These reach the one open file by other case, a hard link, a symbolic link and a path. soft.sbs
  // is refused although a link to a regular file is otherwise replaceable, because its target is
  // open.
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
  // Zeroed, so start and length are 0, which covers the whole file, and l_pid is 0, which
  // F_OFD_SETLK requires.
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file and not to the process, so it conflicts even within
  // this test; ordinary fcntl locks of one process would not.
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
    // LOCK_NB makes a conflicting lock fail at once; without it the test would wait forever for
    // `other`.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << name;
    ::close(fd);
  }
  other.closeAll();
  ::close(reader);
  ::close(writer);
  // The same `files` accepts all four names once the locks are gone, so an earlier refusal is not
  // remembered, nor does the failed openInput leave written.sbs counted as open.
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
  // A shared lock is enough to prevent replacement, though not reading.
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

TEST_F(LinuxFilesTest, TheNewFileEndsWithCtrlZAndCreationFailuresLeaveNothing) {
  fs::create_directory("Out");
  {
    // No closeAll here: leaving this block must finish the file by itself.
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
  // The second case uses a regular file as a folder, which counts as not found; the third has no
  // file name after the separator.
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
      // rfind from position 0 tests for a prefix: the reason starts with the name as the caller
      // gave it.
      EXPECT_EQ(failure.reason().rfind(c.name + ": ", 0), 0u) << failure.reason();
    }
  }
  // A name the system refuses is refused when the new file takes it.
  const std::string longName(256, 'n');
  // At 256 bytes the name is one over Linux's usual limit of 255. createNew still succeeds because
  // it uses the temporary name.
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

TEST_F(LinuxFilesTest, RoomSetAsideIsGivenBackByAScriptThatEndsShort) {
  constexpr std::uint64_t room = 8 << 20;
  LinuxFileSystem files;
  OutputPlace& place = files.findOutput("short.sbs");
  place.createNew();
  place.makeRoom([] { return room; });
  OutputFile& file = place.replace();
  struct stat info {};
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  // st_blocks counts units of 512 bytes, so the 8 MiB of room need at least 16384 of them.
  if (static_cast<std::uint64_t>(info.st_blocks) * 512 < room) {
    GTEST_SKIP() << "this file system sets no room aside for a file in advance";
  }
  file.writeLine("x");
  file.close();
  ASSERT_EQ(::stat("short.sbs", &info), 0);
  EXPECT_EQ(contents("short.sbs"), "x\r\n\x1a");
  // The script is only 4 bytes long; a limit of 1 MiB leaves ample space for rounding up to whole
  // blocks.
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, room / 8);
}

TEST_F(LinuxFilesTest, FilesAndLinksPlantedAtTheTemporaryNamesStayUntouched) {
  make("secret", "secret");
  make(nameNumber(0), "planted");
  fs::create_symlink("secret", nameNumber(1));
  fs::create_symlink("nowhere", nameNumber(2));
  make("out.sbs", "old");
  // CountingBytes makes the temporary names predictable, so the first three tried are those
  // planted above and creation must move on to another.
  LinuxFileSystem files{CountingBytes{}};
  replaceWith(files, "out.sbs", "new");
  EXPECT_EQ(contents("out.sbs"), "new\r\n\x1a");
  EXPECT_EQ(contents(nameNumber(0)), "planted");
  EXPECT_EQ(fs::read_symlink(nameNumber(1)), "secret");
  EXPECT_EQ(fs::read_symlink(nameNumber(2)), "nowhere");
  EXPECT_EQ(contents("secret"), "secret");
  EXPECT_FALSE(fs::exists("nowhere"));
  // secret, the three planted names and out.sbs.
  EXPECT_EQ(entries().size(), 5u);
}

TEST_F(LinuxFilesTest, WhenEveryTemporaryNameIsTakenTheReportSaysSo) {
  make("secret", "secret");
  fs::create_symlink("secret", sameBytesName());
  make("out.sbs", "old");
  // Each attempt yields the same taken name, so the search for a free one has to give up after a
  // limited number of tries.
  LinuxFileSystem files{sameBytes};
  testing::expectNoTemporaryName(files.findOutput("out.sbs"), "out.sbs");
  EXPECT_EQ(contents("out.sbs"), "old");
  EXPECT_EQ(contents("secret"), "secret");
  EXPECT_EQ(entries().size(), 3u);
}

}  // namespace
}  // namespace cmdwrap::linux_system
