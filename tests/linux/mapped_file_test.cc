// A mapped input that another program cuts: no SIGBUS, NUL bytes for what it
// lost, and the read failure 62 when the program checks.
#include "system/linux/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system/linux/linux_files.h"

namespace cmdwrap::linux_system {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cmdwrap-mapped-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "in.sps").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file of `size` bytes of 'x', open for reading.
  int makeFile(std::size_t size) {
    std::ofstream(path_, std::ios::binary) << std::string(size, 'x');
    return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // Another program cuts the file to `size` bytes.
  void cut(std::size_t size) const { ASSERT_EQ(::truncate(path_.c_str(), size), 0); }

  static const std::size_t page;
  fs::path folder_;
  std::string path_;
};

const std::size_t MappedFileTest::page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

TEST_F(MappedFileTest, BytesACutTookAwayReadAsNulBytes) {
  struct Case {
    std::size_t cut;
    bool pagesLost;  // whole pages went, which a read of them notices
  };
  const Case cases[] = {{0, true},          {100, true},           {page, true},
                        {page + 100, true}, {3 * page - 1, false}, {3 * page, false}};
  for (const Case& c : cases) {
    const int fd = makeFile(3 * page);
    ASSERT_GE(fd, 0);
    {
      const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd, 3 * page);
      ASSERT_NE(mapped, nullptr);
      cut(c.cut);
      const std::string_view bytes = mapped->bytes();
      ASSERT_EQ(bytes.size(), 3 * page);
      std::size_t kept = 0;
      std::size_t nuls = 0;
      for (const char byte : bytes) {
        kept += byte == 'x';
        nuls += byte == '\0';
      }
      EXPECT_EQ(kept, c.cut) << c.cut;
      EXPECT_EQ(nuls, 3 * page - c.cut) << c.cut;
      EXPECT_EQ(mapped->lost(), c.pagesLost) << c.cut;
    }
    ::close(fd);
  }
}

TEST_F(MappedFileTest, TheInputFileSaysWhenItWasCut) {
  for (const std::size_t size : {std::size_t{0}, page / 2, 3 * page / 2, 4 * page - 1}) {
    {
      std::ofstream(path_, std::ios::binary) << std::string(4 * page, 'x');
      LinuxFileSystem files;
      InputFile& input = files.openInput(path_);
      const std::optional<std::string_view> bytes = input.map();
      ASSERT_TRUE(bytes.has_value());
      ASSERT_EQ(bytes->size(), 4 * page);
      input.checkMapped();  // whole
      cut(size);
      std::size_t kept = 0;
      for (const char byte : *bytes) kept += byte == 'x';
      EXPECT_EQ(kept, size);
      try {
        input.checkMapped();
        ADD_FAILURE() << "not seen: a cut to " << size;
      } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.cause(), FileCause::changed);
        EXPECT_EQ(failure.reason(), path_ +
                                        ": input past end of file: another program made it "
                                        "shorter while it was read");
      }
    }
    // Once the file is closed, another can be mapped.
    std::ofstream(path_, std::ios::binary) << "FREQ x.";
    LinuxFileSystem files;
    InputFile& input = files.openInput(path_);
    EXPECT_TRUE(input.map().has_value());
  }
}

TEST_F(MappedFileTest, OtherBusErrorsAreHandledAsBefore) {
  // Killed by the signal, or (under a sanitizer, whose handler was there
  // first) ended by its report: never carried on as if nothing happened.
  const auto ended = [](int status) {
    return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                               : WIFEXITED(status) && WEXITSTATUS(status) != 0;
  };
  // Forked without running the test again, so that no second folder is made
  // that the dying child could not remove.
  GTEST_FLAG_SET(death_test_style, "fast");
  const int fd = makeFile(2 * page);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd, 2 * page);
  ASSERT_NE(mapped, nullptr);
  // A SIGBUS sent by another program.
  EXPECT_EXIT(
      {
        ::raise(SIGBUS);
        std::_Exit(0);
      },
      ended, "");
  // A fault on another mapping of a cut file.
  EXPECT_EXIT(
      {
        const int other = ::open(path_.c_str(), O_RDONLY);
        char* const at =
            static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, other, 0));
        cut(0);
        const volatile char byte = at[page];
        std::_Exit(byte == 'x' ? 0 : 0);
      },
      ended, "");
  ::close(fd);
}

}  // namespace
}  // namespace cmdwrap::linux_system
