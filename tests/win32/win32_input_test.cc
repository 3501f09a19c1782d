// The input file on Windows: its sharing, reading, mapping, and the changes
// another program makes while it is read.
#include "system/win32/win32_input.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <atomic>

#include "system/win32/mapped_view.h"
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
struct MappedInput {
  MappedInput(const TempFolder& folder, const std::string& entry, std::size_t size)
      : input(open(folder, entry, size)), view(input.map().value_or(std::string_view())) {}

  InputFile& open(const TempFolder& folder, const std::string& entry, std::size_t size) {
    folder.write(entry, std::string(size, 'x'));
    return files.openInput(entry);
  }

  Win32FileSystem files;
  InputFile& input;
  std::string_view view;
};

// The check after reading mapped bytes reports the input as changed.
void expectCutReported(InputFile& input) {
  try {
    input.checkMapped();
    ADD_FAILURE() << "the cut was not seen";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::changed);
  }
}

// The check after reading mapped bytes reports a read error naming `why`.
void expectReadErrorReported(InputFile& input, const std::string& why) {
  try {
    input.checkMapped();
    ADD_FAILURE() << "the failed read was not seen";
  } catch (const FileFailure& failure) {
    EXPECT_NE(failure.cause(), FileCause::changed) << failure.reason();
    EXPECT_NE(failure.reason().find(why), std::string::npos) << failure.reason();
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
  MappedInput mapped(folder, "cut.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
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

// A page the system could not read: Windows raises the in-page error, with
// the status of the read that failed; raised here as the system would.
TEST_F(Win32Files, AnInPageErrorOnTheViewGivesNulBytesAndAReadError) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "lost.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
  constexpr ULONG_PTR dataError = 0xC000009CUL;  // STATUS_DEVICE_DATA_ERROR
  const ULONG_PTR where[3] = {0, reinterpret_cast<ULONG_PTR>(view.data() + size / 2), dataError};
  ::RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, where);
  EXPECT_EQ(std::string(view), std::string(size, '\0'));
  expectReadErrorReported(input, systemMessage(::RtlNtStatusToDosError(dataError)));
}

// Wine raises an access violation where Windows raises the in-page error;
// inside the program's own read-only view a read can fail only so.
TEST_F(Win32Files, AnAccessViolationOfAReadOfTheViewIsAReadError) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "unread.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  InputFile& input = mapped.input;
  const ULONG_PTR where[2] = {0, reinterpret_cast<ULONG_PTR>(view.data() + size - 1)};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, where);
  EXPECT_EQ(std::string(view), std::string(size, '\0'));
  expectReadErrorReported(input, "could not be read");
}

// What a later handler sees of an exception, and lets the program go on.
std::atomic<int> passedOn{0};
LONG CALLBACK countPassedOn(EXCEPTION_POINTERS*) {
  ++passedOn;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// A fault that is no read of the view is the program's own: it goes on to
// the handlers after the view's, which end the program, and the view stays.
TEST_F(Win32Files, AFaultOutsideTheViewIsNotTakenForTheFile) {
  constexpr std::size_t size = 64 * 1024;
  MappedInput mapped(folder, "kept.sps", size);
  ASSERT_EQ(mapped.view.size(), size);
  const std::string_view view = mapped.view;
  void* const last = ::AddVectoredExceptionHandler(0, countPassedOn);
  ASSERT_NE(last, nullptr);
  passedOn = 0;
  const auto inView = reinterpret_cast<ULONG_PTR>(view.data());
  const ULONG_PTR outside[2] = {0, inView + 2 * 1024 * 1024};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, outside);
  const ULONG_PTR writeInside[2] = {1, inView};
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, writeInside);
  ::RemoveVectoredExceptionHandler(last);
  EXPECT_EQ(passedOn.load(), 2);
  EXPECT_EQ(std::string(view), std::string(size, 'x'));
  EXPECT_NO_THROW(mapped.input.checkMapped());
}

// The decision itself, for every kind of exception and address.
TEST(Win32MappedView, OnlyAFailedReadInsideTheViewIsTheFiles) {
  static char memory[3 * 4096];
  const char* const begin = memory + 4096;
  constexpr std::size_t length = 4096;
  const auto address = [&](std::ptrdiff_t offset) {
    return reinterpret_cast<ULONG_PTR>(begin) + static_cast<ULONG_PTR>(offset);
  };
  const struct {
    const char* what;
    DWORD code;
    DWORD parameters;
    ULONG_PTR access;
    std::ptrdiff_t offset;
    bool taken;
  } cases[] = {
      {"in-page error at the first byte", EXCEPTION_IN_PAGE_ERROR, 3, 0, 0, true},
      {"in-page error at the last byte", EXCEPTION_IN_PAGE_ERROR, 3, 0, length - 1, true},
      {"in-page error just past the view", EXCEPTION_IN_PAGE_ERROR, 3, 0, length, false},
      {"in-page error just before the view", EXCEPTION_IN_PAGE_ERROR, 3, 0, -1, false},
      {"read access violation inside", EXCEPTION_ACCESS_VIOLATION, 2, 0, 100, true},
      {"read access violation at the last byte", EXCEPTION_ACCESS_VIOLATION, 2, 0, length - 1,
       true},
      {"read access violation past the view", EXCEPTION_ACCESS_VIOLATION, 2, 0, length, false},
      {"read access violation before the view", EXCEPTION_ACCESS_VIOLATION, 2, 0, -4096, false},
      {"write access violation inside", EXCEPTION_ACCESS_VIOLATION, 2, 1, 100, false},
      {"execution inside", EXCEPTION_ACCESS_VIOLATION, 2, 8, 100, false},
      {"another exception inside", EXCEPTION_INT_DIVIDE_BY_ZERO, 2, 0, 100, false},
      {"no address told", EXCEPTION_ACCESS_VIOLATION, 1, 0, 100, false},
  };
  for (const auto& c : cases) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = c.code;
    record.NumberParameters = c.parameters;
    record.ExceptionInformation[0] = c.access;
    record.ExceptionInformation[1] = address(c.offset);
    record.ExceptionInformation[2] = 0xC000009CUL;
    EXPECT_EQ(isFailedReadOfView(record, begin, length), c.taken) << c.what;
  }
}

}  // namespace
}  // namespace cmdwrap::win32
