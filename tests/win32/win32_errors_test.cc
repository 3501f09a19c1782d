// The Windows layer's translation of errors, and its file identities.
#include "system/win32/win32_errors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "system/win32/file_handles.h"
#include "system/win32/win32_files.h"

namespace cmdwrap::win32 {
namespace {

TEST(Win32FileErrors, SystemErrorsBecomeCauses) {
  struct Case {
    DWORD error;
    FileCause cause;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, FileCause::notFound},  {ERROR_PATH_NOT_FOUND, FileCause::notFound},
      {ERROR_ACCESS_DENIED, FileCause::noAccess},   {ERROR_SHARING_VIOLATION, FileCause::inUse},
      {ERROR_LOCK_VIOLATION, FileCause::inUse},     {ERROR_INVALID_NAME, FileCause::badName},
      {ERROR_FILE_EXISTS, FileCause::exists},       {ERROR_DISK_FULL, FileCause::noSpace},
      {ERROR_HANDLE_DISK_FULL, FileCause::noSpace}, {ERROR_CRC, FileCause::io},
  };
  for (const Case& c : cases) EXPECT_EQ(causeOf(c.error), c.cause) << c.error;
}

// Two volumes can hold files of the same index: only the volume's serial
// number tells them apart. Under Wine every file is on one volume, so the
// system's answers for files on two are made up here.
TEST(Win32FileIdentity, TheSameIndexOnAnotherVolumeIsAnotherFile) {
  BY_HANDLE_FILE_INFORMATION input{};
  input.dwVolumeSerialNumber = 0x1234ABCD;
  input.nFileIndexHigh = 0x10;
  input.nFileIndexLow = 0x2A;
  input.nNumberOfLinks = 1;
  const Win32FileSystem::Identity identity = Win32FileSystem::identityFrom(input);

  // The same file by another name (a hard link, say): only the index counts.
  BY_HANDLE_FILE_INFORMATION sameFile = input;
  sameFile.nNumberOfLinks = 2;
  sameFile.dwFileAttributes = FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(Win32FileSystem::identityFrom(sameFile), identity);

  BY_HANDLE_FILE_INFORMATION otherVolume = input;
  otherVolume.dwVolumeSerialNumber = 0x0BADF00D;
  EXPECT_NE(Win32FileSystem::identityFrom(otherVolume), identity);
  BY_HANDLE_FILE_INFORMATION otherHigh = input;
  otherHigh.nFileIndexHigh = 0x11;
  EXPECT_NE(Win32FileSystem::identityFrom(otherHigh), identity);
  BY_HANDLE_FILE_INFORMATION otherLow = input;
  otherLow.nFileIndexLow = 0x2B;
  EXPECT_NE(Win32FileSystem::identityFrom(otherLow), identity);
  // The two halves of the index are not one number added up.
  BY_HANDLE_FILE_INFORMATION swapped = input;
  swapped.nFileIndexHigh = input.nFileIndexLow;
  swapped.nFileIndexLow = input.nFileIndexHigh;
  EXPECT_NE(Win32FileSystem::identityFrom(swapped), identity);
}

}  // namespace
}  // namespace cmdwrap::win32
