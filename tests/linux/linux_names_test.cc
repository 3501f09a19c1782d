#include "system/linux/linux_names.h"

#include <gtest/gtest.h>

#include "linux/linux_folder.h"

namespace cmdwrap::linux_system {
namespace {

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

}  // namespace
}  // namespace cmdwrap::linux_system
