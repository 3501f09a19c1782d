#include "system/win32/win32_output_entry.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "system/win32/text.h"
#include "system/win32/win32_errors.h"
#include "system/win32/win32_files.h"
#include "system/win32/win32_leftovers.h"
#include "windows_rules/device_names.h"

namespace cmdwrap::win32 {
namespace {

std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

[[noreturn]] void failToTellWhat(const std::string& name) {
  const DWORD error = ::GetLastError();
  fail(causeOf(error), name, "cannot tell what it is: " + systemMessage(error));
}

// Renames the file open as `handle` to the full path `target` in one step,
// over an entry of that name when `replace` is set; the system's error, or 0.
DWORD renameTo(HANDLE handle, const std::wstring& target, bool replace) {
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, target.c_str(), bytes + sizeof(wchar_t));
  if (::SetFileInformationByHandle(handle, FileRenameInfo, info,
                                   static_cast<DWORD>(buffer.size()))) {
    return 0;
  }
  return ::GetLastError();
}

bool seekTo(HANDLE handle, std::uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

Win32Entry::Win32Entry(const Win32FileSystem& files, std::string name)
    : files_(files), name_(std::move(name)), device_(namesDevice(name_)) {
  if (!device_) {
    lookup_ = findEntries(wideName(name_));
    device_ = lookup_.namesDevice;
  }
}

Win32Entry::~Win32Entry() = default;  // the new file, if still open, closes with its handle

bool Win32Entry::exists() const { return !lookup_.matches.empty() || lookup_.error != 0; }

EntryIdentity Win32Entry::checkReplaceable() {
  if (lookup_.error != 0) {
    fail(causeOf(lookup_.error), name_,
         "cannot tell whether the file exists: " + systemMessage(lookup_.error));
  }
  if (lookup_.matches.size() > 1) {
    fail(FileCause::ambiguous, name_,
         "several entries match the name apart from case: " + entryNames(lookup_.matches));
  }
  const FoundEntry& entry = lookup_.matches.front();
  if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    fail(FileCause::isFolder, name_, "is a folder, not a file");
  }
  // The entry itself and, for a link, what it leads to: any spelling of
  // the input file is the same file. A link that leads nowhere is
  // replaced itself.
  EntryIdentity seen;
  for (const bool followLinks : {false, true}) {
    const Handle look = openToLook(entry.path, followLinks);
    if (!look.valid()) {
      const DWORD error = ::GetLastError();
      if (followLinks && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
        continue;
      }
      if (causeOf(error) == FileCause::isFolder) failWith(error, name_);
      fail(causeOf(error), name_, "cannot tell what it is: " + systemMessage(error));
    }
    if (::GetFileType(look.get()) != FILE_TYPE_DISK) {
      fail(FileCause::isFolder, name_, "is a device, not a file");
    }
    const auto identity = identityOf(look.get());
    if (!identity) failToTellWhat(name_);
    if (files_.isOpenHere(*identity)) {
      fail(FileCause::openHere, name_, "is the input file, which is open");
    }
    if (!followLinks) seen = *identity;
  }
  if (entry.attributes & FILE_ATTRIBUTE_READONLY) {
    fail(FileCause::readOnly, name_, "the file is read-only");
  }
  // Shared with no one, the open fails while any other handle with read,
  // write or delete access is open, whatever that handle shares.
  const Handle alone(::CreateFileW(longPathForm(entry.path).c_str(), DELETE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!alone.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      fail(FileCause::inUse, name_, "the file is in use by another program");
    }
    failWith(error, name_);
  }
  return seen;
}

void Win32Entry::checkCreatable() {
  if (device_) fail(FileCause::isFolder, name_, "the name is a device, not a file");
  if (lookup_.namesFolder) fail(FileCause::isFolder, name_, "the name is a folder, not a file");
  if (lookup_.fullPath.empty()) fail(FileCause::badName, name_, "the name cannot be a file's");
}

bool Win32Entry::createExclusive(const std::string& temporaryName) {
  const std::wstring path =
      folderOf(placePath(lookup_)) + std::wstring(temporaryName.begin(), temporaryName.end());
  Handle file(::CreateFileW(longPathForm(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    failWith(error, name_);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    discard(file);
    fail(FileCause::isFolder, name_, "is a device, not a file");
  }
  newFile_.reset(file.release());
  newPath_ = path;
  return true;
}

// Hidden, system and archive, as the old file had them. Its security
// descriptor and streams are not copied: the new file is another file, and
// takes its folder's.
void Win32Entry::keepAttributes() {
  if (lookup_.matches.size() != 1) return;
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attributes = lookup_.matches.front().attributes & kept;
  if (attributes == 0) return;  // 0 would leave the new file's as they are
  FILE_BASIC_INFO basic{};      // times of 0 stay as they are
  basic.FileAttributes = attributes;
  if (!::SetFileInformationByHandle(newFile_.get(), FileBasicInfo, &basic, sizeof basic)) {
    const DWORD error = ::GetLastError();
    fail(causeOf(error), name_,
         "the new file could not be given the old one's attributes: " + systemMessage(error));
  }
}

std::optional<EntryIdentity> Win32Entry::identify() {
  const Handle look = openToLook(placePath(lookup_), false);
  if (!look.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    failWith(error, name_);
  }
  const auto identity = identityOf(look.get());
  if (!identity) failToTellWhat(name_);
  return identity;
}

void Win32Entry::renameOver(bool replacing, const std::function<void()>& lastCheck) {
  if (lastCheck) lastCheck();
  const DWORD error = renameTo(newFile_.get(), longPathForm(placePath(lookup_)), replacing);
  if (error == 0) {
    newPath_.clear();
    return;
  }
  // The system refuses to replace an entry any handle holds open.
  if (replacing && error == ERROR_ACCESS_DENIED) {
    fail(FileCause::inUse, name_, "the file is in use by another program");
  }
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    fail(FileCause::exists, name_, "another program made a file of that name meanwhile");
  }
  failWith(error, name_);
}

void Win32Entry::removeNew() {
  if (newFile_.valid()) {
    discard(newFile_);
  } else if (kept_ && !newPath_.empty()) {
    ::DeleteFileW(longPathForm(newPath_).c_str());
  }
  newPath_.clear();
}

// The new file is closed, so that the copy can read it; nothing removes it
// any more but removeNew.
void Win32Entry::keepNew() {
  newFile_.reset();
  kept_ = true;
}

// As the checks did: opened for deletion and shared with no one, so that
// an entry another program holds is in use, never left waiting to go.
void Win32Entry::removeOld() {
  Handle old(::CreateFileW(longPathForm(placePath(lookup_)).c_str(), DELETE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!old.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      fail(FileCause::inUse, name_, "the file is in use by another program");
    }
    failWith(error, name_);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(old.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    failWith(::GetLastError(), name_);
  }
}

// CopyFileW makes the file exclusively, with the new file's bytes and
// attributes.
void Win32Entry::copyNewToEntry() {
  const std::wstring target = longPathForm(placePath(lookup_));
  if (::CopyFileW(longPathForm(newPath_).c_str(), target.c_str(), TRUE)) return;
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ::DeleteFileW(target.c_str());
  failWith(error, name_);
}

std::optional<FileFailure> Win32Entry::writeAt(std::uint64_t offset,
                                               std::span<const std::string_view> parts) {
  if (!newFile_.valid()) return FileFailure(FileCause::io, "the file is already closed");
  buffer_.clear();
  for (const std::string_view part : parts) buffer_.append(part);
  const DWORD size = static_cast<DWORD>(buffer_.size());
  DWORD wrote = 0;
  if (!seekTo(newFile_.get(), offset) ||
      !::WriteFile(newFile_.get(), buffer_.data(), size, &wrote, nullptr)) {
    return failureOf(::GetLastError());
  }
  // A file on a disk takes all or reports why; taking less means the disk
  // or the file's size limit is full.
  if (wrote < size) {
    return FileFailure(FileCause::noSpace, "the disk is full: " + std::to_string(wrote) + " of " +
                                               std::to_string(size) + " bytes were written");
  }
  return std::nullopt;
}

std::optional<FileFailure> Win32Entry::truncate(std::uint64_t size) {
  if (seekTo(newFile_.get(), size) && ::SetEndOfFile(newFile_.get())) return std::nullopt;
  return failureOf(::GetLastError());
}

std::optional<FileFailure> Win32Entry::reserve(std::uint64_t) {
  // Windows sets the room aside as the file grows.
  return FileFailure(FileCause::unsupported, "room is not set aside here");
}

std::optional<FileFailure> Win32Entry::close() {
  if (!newFile_.valid()) return std::nullopt;
  if (::CloseHandle(newFile_.release())) return std::nullopt;
  return failureOf(::GetLastError());
}

void Win32Entry::randomBytes(std::span<unsigned char> bytes) { files_.random()(bytes); }

std::unique_ptr<LeftoverFolder> Win32Entry::leftoverFolder() {
  if (lookup_.fullPath.empty()) return nullptr;
  return std::make_unique<Win32LeftoverFolder>(folderOf(placePath(lookup_)));
}

}  // namespace cmdwrap::win32
