// The input file on Windows: its sharing, reading, mapping, and the changes
// another program makes while it is read.
#include "system/win32/win32_input.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "win32/win32_folder.h"

namespace cmdwrap::win32 {
namespace {

TEST_F(Win32Files, TheInputIsSharedForReadingAndWritingButNotDeletion) {
  Win32FileSystem files;
  files.openInput("in.sps");
  const std::wstring name = wide(folder.name("in.sps"));
  const HANDLE writer = ::CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  EXPECT_FALSE(::DeleteFileW(name.c_str()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  files.closeAll();
  EXPECT_EQ(folder.read("in.sps"), fixture("weekly.sps"));
}

TEST_F(Win32Files, ReadingGivesTheBytesAndTheSize) {
  folder.write("data.sps", std::string("a\0b\x1a", 4));
  Win32FileSystem files;
  InputFile& input = files.openInput("DATA.SPS");
  EXPECT_EQ(input.size(), 4u);
  char buffer[8];
  EXPECT_EQ(input.read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\x1a", 4));
  EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);
}

// Another program writes the input while the script is made from it: the
// same size with other bytes, a longer file, a shorter one.
TEST_F(Win32Files, AnInputThatChangedIsReported) {
  struct Change {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Change changes[] = {
      {"the same size", "FREQ y.\r\n", "changed while it was read; another program wrote it"},
      {"longer", "FREQ x.\r\nFREQ y.\r\n", "changed while it was read; it grew from 9 to 18 bytes"},
      {"shorter", "FREQ\r\n", "another program made it shorter while it was read"},
      // Only the change time, which no program can set, shows this one.
      {"the same size, its write time set back", "FREQ z.\r\n",
       "changed while it was read; another program wrote it"},
  };
  for (const Change& c : changes) {
    folder.write("data.sps", "FREQ x.\r\n");
    Win32FileSystem files;
    InputFile& input = files.openInput("data.sps");
    input.checkUnchanged();  // nothing happened yet
    FILE_BASIC_INFO opened;
    {
      const HANDLE look =
          ::CreateFileW(wide(folder.name("data.sps")).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(look, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(::GetFileInformationByHandleEx(look, FileBasicInfo, &opened, sizeof opened));
      ::CloseHandle(look);
    }
    // Another program's write. Its write time is moved a second on, so that
    // the change shows whatever the resolution of the file system's clock.
    const HANDLE writer =
        ::CreateFileW(wide(folder.name("data.sps")).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << c.what;
    DWORD wrote = 0;
    ASSERT_TRUE(
        ::WriteFile(writer, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &wrote, nullptr));
    ASSERT_TRUE(::SetEndOfFile(writer));
    FILE_BASIC_INFO basic;
    ASSERT_TRUE(::GetFileInformationByHandleEx(writer, FileBasicInfo, &basic, sizeof basic));
    const bool setBack = std::string(c.what).find("set back") != std::string::npos;
    basic.LastWriteTime.QuadPart = setBack
                                       ? opened.LastWriteTime.QuadPart
                                       : basic.LastWriteTime.QuadPart + 10000000;  // a second later
    basic.ChangeTime.QuadPart = 0;                                                 // left as it is
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.FileAttributes = 0;
    ASSERT_TRUE(::SetFileInformationByHandle(writer, FileBasicInfo, &basic, sizeof basic));
    ::CloseHandle(writer);
    try {
      input.checkUnchanged();
      ADD_FAILURE() << c.what << ": not seen";
    } catch (const FileFailure& failure) {
      EXPECT_EQ(failure.cause(), FileCause::changed) << c.what;
      EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << failure.reason();
    }
  }
}

// A file of `size` bytes "x" in the folder, opened as the input and mapped.
std::string_view mapNewInput(const TempFolder& folder, Win32FileSystem& files,
                             const std::string& entry, std::size_t size, InputFile*& input) {
  folder.write(entry, std::string(size, 'x'));
  input = &files.openInput(entry);
  const std::optional<std::string_view> view = input->map();
  EXPECT_TRUE(view.has_value());
  return view.value_or(std::string_view());
}

// The check after reading mapped bytes reports the input as changed.
void expectCutReported(InputFile& input) {
  try {
    input.checkMapped();
    ADD_FAILURE() << "the cut was not seen";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::changed);
  }
}

TEST_F(Win32Files, TheInputIsMappedWithItsBytes) {
  const std::string bytes = fixture("weekly.sps");
  folder.write("mapped.sps", bytes);
  Win32FileSystem files;
  InputFile& input = files.openInput("mapped.sps");
  const std::optional<std::string_view> view = input.map();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::string(*view), bytes);
  EXPECT_NO_THROW(input.checkMapped());
}

// Windows refuses to cut a file while a view of it exists; where the file
// system lets another program cut it all the same, the lost bytes read as
// NUL bytes, never as a crash, and the check reports the cut.
TEST_F(Win32Files, AMappedInputCutByAnotherProgramIsReportedNotACrash) {
  constexpr std::size_t size = 256 * 1024;
  Win32FileSystem files;
  InputFile* mapped = nullptr;
  const std::string_view view = mapNewInput(folder, files, "cut.sps", size, mapped);
  ASSERT_EQ(view.size(), size);
  InputFile& input = *mapped;
  HANDLE other =
      ::CreateFileW(wide(folder.name("cut.sps")).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at{};
  at.QuadPart = 10;
  ASSERT_TRUE(::SetFilePointerEx(other, at, nullptr, FILE_BEGIN));
  const bool cut = ::SetEndOfFile(other) != 0;
  const DWORD why = ::GetLastError();
  ::CloseHandle(other);
  std::size_t xs = 0;
  for (const char byte : view) xs += byte == 'x' ? 1 : 0;
  if (!cut) {
    EXPECT_EQ(why, static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    EXPECT_EQ(xs, size);
    EXPECT_NO_THROW(input.checkMapped());
    return;
  }
  EXPECT_LT(xs, size);
  expectCutReported(input);
}

// What a file system that lets the cut happen gives a read of a lost page:
// the in-page error, raised here as the system would raise it.
TEST_F(Win32Files, AnInPageErrorOnTheViewGivesNulBytesAndTheReport) {
  constexpr std::size_t size = 64 * 1024;
  Win32FileSystem files;
  InputFile* mapped = nullptr;
  const std::string_view view = mapNewInput(folder, files, "lost.sps", size, mapped);
  ASSERT_EQ(view.size(), size);
  InputFile& input = *mapped;
  const ULONG_PTR where[2] = {0, reinterpret_cast<ULONG_PTR>(view.data() + size / 2)};
  ::RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 2, where);
  EXPECT_EQ(std::string(view), std::string(size, '\0'));
  expectCutReported(input);
}

}  // namespace
}  // namespace cmdwrap::win32
