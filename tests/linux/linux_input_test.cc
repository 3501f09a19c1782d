/*
 * Checks how an input is opened and read, and how a change to it during the run is reported. The
 * first two tests go through LinuxFileSystem on real entries in the fixture's folder. The last two
 * hand made-up sizes, error numbers and stat records to mappedInputFailure and inputChange, so no
 * file has to be cut or rewritten at the right moment. Refusals are compared by exact cause, but
 * by only a part of their text.
 */
#include "system/linux/linux_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "linux/linux_folder.h"

namespace cmdwrap::linux_system {
namespace {

TEST_F(LinuxFilesTest, InputIsReadAsItIs) {
  // The length 6 is needed: built from the literal alone, the string would end before the NUL,
  // after 4 bytes. The file is made as In.sps and opened as in.sps, so the open also has to ignore
  // case.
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
      // rfind from position 0 can match only at the start, so 0 means that the reason begins with
      // the name as it was asked for.
      EXPECT_EQ(failure.reason().rfind(c.name + ": ", 0), 0u) << failure.reason();
    }
  }
}

TEST(LinuxInputChecks, AMappedInputThatLostPagesWasCutChangedOrUnreadable) {
  struct Case {
    bool lost;
    std::uint64_t sizeNow;
    int rereadError;
    std::optional<FileCause> cause;
    std::string says;
  };
  // The size when mapped is 100 in each row. Growth to 200 is no failure here, while 40 is one
  // even if no page was lost. Lost pages with the size back at 100 still count as a change.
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
  // Seconds and nanoseconds are both set, so that a row can move the time by one nanosecond within
  // the same second.
  before.st_mtim = {10, 1};
  before.st_ctim = {10, 1};
  // Works on a copy of before, so each row differs from it in one field only.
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
      // The message is evaluated only if the expectation fails, so an empty failure is not
      // dereferenced.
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

}  // namespace
}  // namespace cmdwrap::linux_system
