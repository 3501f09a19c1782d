/*
 * Opens entries without access to their data, tells which file a handle is open to, and deletes a
 * file through its handle instead of its name.
 */
#include "system/win32/file_handles.h"

#include "system/win32/file_names.h"

namespace cmdwrap::win32 {

EntryIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 2 give
  // 0x100000002.
  return EntryIdentity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<EntryIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return identityFrom(info);
}

Handle openToLook(const std::wstring& name, bool followLinks) {
  // Without backup semantics CreateFileW opens no folders; the reparse flag opens a link itself,
  // not its target.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return Handle(::CreateFileW(longPathForm(name).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
}

void discard(Handle& handle) {
  if (!handle.valid()) return;
  // Needs a handle with DELETE access, which openToLook does not ask for.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition);
  handle.reset();
}

}  // namespace cmdwrap::win32
