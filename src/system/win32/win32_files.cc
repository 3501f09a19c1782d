#include "system/win32/win32_files.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "errors/file_errors.h"
#include "system/win32/file_names.h"
#include "system/win32/mapped_view.h"
#include "system/win32/text.h"
#include "windows_rules/device_names.h"

namespace cmdwrap::win32 {
namespace {

constexpr char closingByte = '\x1a';

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
constexpr unsigned long noSuchDevice = 433;

[[noreturn]] void fail(FileCause cause, const std::string& name, const std::string& why) {
  throw FileFailure(cause, name + ": " + why);
}

// The system's reason for `error`. A special file that is no device of
// Windows (a socket, as Wine shows one) has no message of its own.
std::string reasonFor(unsigned long error) {
  return error == noSuchDevice ? "is a device, not a file" : systemMessage(error);
}

[[noreturn]] void failWith(unsigned long error, const std::string& name) {
  fail(causeOf(error), name, reasonFor(error));
}

// The name as the W functions take it.
std::wstring wideName(const std::string& name) {
  const auto wide = cp932ToWide(name);
  if (!wide) fail(FileCause::badName, name, "the name is not code page 932 text");
  return *wide;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

std::optional<Win32FileSystem::Identity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return Win32FileSystem::identityFrom(info);
}

// Opens an existing entry only to look at it: no read, write or delete
// access, so that no program's sharing mode stands in the way.
Handle openToLook(const std::wstring& name, bool followLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return Handle(::CreateFileW(longPathForm(name).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
}

// What tells that a file was written: its size and its write and change
// times. Another program may write the input, which is shared for writing;
// it cannot rename or delete it while it is open here.
struct Stamp {
  std::uint64_t size;
  LONGLONG written;
  LONGLONG changed;
};

std::optional<Stamp> stampOf(HANDLE handle) {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(handle, &size)) {
    return std::nullopt;
  }
  return Stamp{static_cast<std::uint64_t>(size.QuadPart), basic.LastWriteTime.QuadPart,
               basic.ChangeTime.QuadPart};
}

class Win32Input : public InputFile {
 public:
  Win32Input(HANDLE handle, Stamp opened, std::string name)
      : handle_(handle), opened_(opened), name_(std::move(name)) {}
  std::uint64_t size() const override { return opened_.size; }
  std::size_t read(char* buffer, std::size_t count) override {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), buffer, wanted, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;
      failWith(error, name_);
    }
    return got;
  }

  void checkUnchanged() override {
    const auto now = stampOf(handle_.get());
    if (!now) {
      const DWORD error = ::GetLastError();
      fail(causeOf(error), name_, "cannot tell whether the input changed: " + systemMessage(error));
    }
    if (now->size < opened_.size) {
      fail(FileCause::changed, name_,
           "input past end of file: another program made it shorter while it was read");
    }
    if (now->size > opened_.size) {
      fail(FileCause::changed, name_,
           "the input changed while it was read; it grew from " + std::to_string(opened_.size) +
               " to " + std::to_string(now->size) + " bytes");
    }
    if (now->written != opened_.written || now->changed != opened_.changed) {
      fail(FileCause::changed, name_,
           "the input changed while it was read; another program wrote it");
    }
  }

  // Mapped rather than read, as on Linux: the lines are views of the
  // system's cache, with no copy.
  // A file system that gives fewer bytes than the file's size (a network
  // share, a FUSE file system) would leave the rest of a view zero pages with
  // no fault, and a file whose reads fail may fail so for a while: a file
  // that does not give its last byte now is read instead, and the reads
  // report what it gives.
  std::optional<std::string_view> map() override {
    if (!view_) {
      if (DWORD error; opened_.size == 0 || !readByteAt(opened_.size - 1, error)) {
        return std::nullopt;
      }
      view_ = MappedView::map(handle_.get(), opened_.size);
    }
    if (!view_) return std::nullopt;
    return view_->bytes();
  }

  void checkMapped() override {
    if (!view_) return;
    LARGE_INTEGER now{};
    if (!::GetFileSizeEx(handle_.get(), &now)) failWith(::GetLastError(), name_);
    if (static_cast<std::uint64_t>(now.QuadPart) < opened_.size) {
      fail(FileCause::changed, name_,
           "input past end of file: another program made it shorter while it was read");
    }
    if (view_->lost()) failUnread();
  }

 private:
  // Reads the byte at `offset` without the view: whether the file gave it,
  // and the system's error when the read failed (else 0).
  bool readByteAt(std::uint64_t offset, DWORD& error) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    char byte;
    DWORD got = 0;
    error = ::ReadFile(handle_.get(), &byte, 1, &got, &at) ? 0 : ::GetLastError();
    if (error == ERROR_HANDLE_EOF) error = 0;
    return got == 1;
  }

  // A read of the view failed: the disk or the network could not give a
  // page. The page read again gives the system's reason; one that reads now
  // failed only for the moment, and the in-page error's own status, when
  // there was one, says why.
  [[noreturn]] void failUnread() {
    if (DWORD error; !readByteAt(view_->firstLost(), error) && error != 0) {
      fail(causeOf(error), name_, reasonFor(error) + " (a part of it could not be read)");
    }
    if (const long status = view_->lostStatus()) {
      const DWORD error = ::RtlNtStatusToDosError(status);
      if (error != ERROR_MR_MID_NOT_FOUND) {
        fail(causeOf(error), name_, reasonFor(error) + " (a part of it could not be read)");
      }
    }
    fail(FileCause::io, name_, "a part of the input could not be read");
  }

  Handle handle_;
  Stamp opened_;
  std::string name_;
  std::unique_ptr<MappedView> view_;  // closed before the file's handle
};

class Win32Output : public OutputFile {
 public:
  Win32Output(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  // The closing byte marks the end of the script, whatever ended the run.
  ~Win32Output() override { closeQuietly(); }

  void writeLine(std::string_view line) override {
    if (!handle_.valid()) fail(FileCause::io, name_, "the file is already closed");
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (!::WriteFile(handle_.get(), bytes.data(), size, &wrote, nullptr)) {
      const DWORD error = ::GetLastError();
      failWithWholeLines(causeOf(error), systemMessage(error));
    }
    // A file on a disk takes all or reports why; taking less means the disk
    // or the file's size limit is full.
    if (wrote < size) {
      failWithWholeLines(FileCause::noSpace, "the disk is full: " + std::to_string(wrote) + " of " +
                                                 std::to_string(size) + " bytes were written");
    }
    whole_ += size;
  }

  void finish() override {
    if (!handle_.valid() || finished_) return;
    if (const DWORD error = writeClosingByte()) {
      fail(causeOf(error), name_,
           systemMessage(error) + "; the closing Ctrl-Z could not be written");
    }
  }

  void close() override {
    if (!handle_.valid()) return;
    const DWORD closing = finished_ ? 0 : writeClosingByte();
    const bool closed = ::CloseHandle(handle_.release()) != 0;
    const DWORD error = closed ? closing : ::GetLastError();
    if (error != 0) {
      fail(causeOf(error), name_,
           systemMessage(error) + (closed ? "; the closing Ctrl-Z could not be written"
                                          : "; the file could not be closed"));
    }
  }

 private:
  // Writes the closing byte after the last whole line; the error of that
  // write, or 0.
  DWORD writeClosingByte() {
    finished_ = true;
    DWORD error = 0;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(whole_);
    DWORD wrote = 0;
    if (!::SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN) ||
        !::WriteFile(handle_.get(), &closingByte, 1, &wrote, nullptr)) {
      error = ::GetLastError();
    } else if (wrote != 1) {
      error = ERROR_DISK_FULL;
    }
    return error;
  }

  // Writes the closing byte unless it is written, and closes the file; the
  // error of the write, or 0.
  DWORD closeQuietly() {
    if (!handle_.valid()) return 0;
    const DWORD error = finished_ ? 0 : writeClosingByte();
    handle_.reset();
    return error;
  }

  // A failed or short write: the file keeps its whole lines and its closing
  // byte, and the failure says what became of it.
  [[noreturn]] void failWithWholeLines(FileCause cause, std::string why) {
    LARGE_INTEGER size;
    const bool inPart = !::GetFileSizeEx(handle_.get(), &size) ||
                        static_cast<std::uint64_t>(size.QuadPart) > whole_;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(whole_);
    if (inPart && (!::SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN) ||
                   !::SetEndOfFile(handle_.get()))) {
      why += "; the line written in part could not be removed";
    }
    if (const DWORD closing = closeQuietly()) {
      why += "; the closing Ctrl-Z could not be written either (" + systemMessage(closing) + ")";
    }
    fail(cause, name_, why);
  }

  Handle handle_;
  std::string name_;
  std::uint64_t whole_ = 0;  // bytes of the whole lines written
  bool finished_ = false;    // the closing byte was written (or tried)
};

std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\') + 1);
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

// Removes the file open as `handle` and closes it.
void discard(Handle& handle) {
  if (!handle.valid()) return;
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition);
  handle.reset();
}

// The output's folder as the removal of leftovers sees it: its entries as
// the folder's listing tells of them, each opened with no sharing at all, so
// that the open fails while any other handle holds it (a run that writes its
// temporary file holds it), and deleted on that handle.
class Win32LeftoverFolder : public LeftoverFolder {
 public:
  explicit Win32LeftoverFolder(std::wstring folder) : folder_(std::move(folder)) {}

  std::vector<std::string> entries() override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const HANDLE search = ::FindFirstFileExW((folder_ + L"*").c_str(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      // cmdwrap's names are ASCII; no other name can be one of them.
      std::string name;
      for (const wchar_t* c = data.cFileName; *c != 0; ++c) {
        if (*c >= 128) {
          name.clear();
          break;
        }
        name += static_cast<char>(*c);
      }
      if (!name.empty()) {
        names.push_back(name);
        found_[name] = data;
      }
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    return names;
  }

  std::optional<EntryFacts> look(const std::string& name) override {
    const auto entry = found_.find(name);
    if (entry == found_.end()) return std::nullopt;
    const DWORD attributes = entry->second.dwFileAttributes;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
      return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                    time.dwLowDateTime);
    };
    const long long age = (ticks(now) - ticks(entry->second.ftLastWriteTime)) / 10000000;
    // The file's owner is for Windows' own permissions to judge: the open
    // for deleting fails where the user may not delete it.
    return EntryFacts{(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                     FILE_ATTRIBUTE_DEVICE)) == 0,
                      true, std::chrono::seconds(age)};
  }

  EntryLock lock(const std::string& name) override {
    release();
    const std::wstring path = folder_ + std::wstring(name.begin(), name.end());
    held_.reset(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held_.valid()) {
      return ::GetLastError() == ERROR_SHARING_VIOLATION ? EntryLock::held : EntryLock::other;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(held_.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(held_.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      release();
      return EntryLock::other;
    }
    return EntryLock::taken;
  }

  void remove(const std::string&) override { discard(held_); }

  void release() override { held_.reset(); }

 private:
  std::wstring folder_;  // with its final separator
  std::map<std::string, WIN32_FIND_DATAW> found_;
  Handle held_;
};

// The place an output name found (see OutputPlace).
class Win32Place : public OutputPlace {
 public:
  Win32Place(const Win32FileSystem& files, std::string name)
      : files_(files), name_(std::move(name)), device_(namesDevice(name_)) {
    if (!device_) {
      lookup_ = findEntries(wideName(name_));
      device_ = lookup_.namesDevice;
    }
  }
  ~Win32Place() override { discard(temporary_); }

  bool exists() const override { return !lookup_.matches.empty() || lookup_.error != 0; }

  void checkReplaceable() override {
    if (!exists()) return;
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
      if (!identity) {
        const DWORD error = ::GetLastError();
        fail(causeOf(error), name_, "cannot tell what it is: " + systemMessage(error));
      }
      if (files_.isOpenHere(*identity)) {
        fail(FileCause::openHere, name_, "is the input file, which is open");
      }
      if (!followLinks) seen_ = identity;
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
  }

  void createNew() override {
    if (device_) fail(FileCause::isFolder, name_, "the name is a device, not a file");
    if (lookup_.namesFolder) fail(FileCause::isFolder, name_, "the name is a folder, not a file");
    if (lookup_.fullPath.empty()) fail(FileCause::badName, name_, "the name cannot be a file's");
    const std::wstring folder = folderOf(placePath(lookup_));
    Win32LeftoverFolder leftovers(folder);
    removeLeftovers(leftovers);
    // A name of its own beside the output, which no other user can guess,
    // made new: never through a file or link left in the way.
    makeTemporary(files_.random(), name_, [&](const std::string& name) {
      Handle file(::CreateFileW(longPathForm(folder + std::wstring(name.begin(), name.end())).c_str(),
                                GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        failWith(error, name_);
      }
      if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        discard(file);
        fail(FileCause::isFolder, name_, "is a device, not a file");
      }
      temporary_.reset(file.release());
      return true;
    });
  }

  OutputFile& replace() override {
    if (!temporary_.valid()) fail(FileCause::io, name_, "the new file was not created");
    const bool replacing = exists();
    const std::wstring target = placePath(lookup_);
    if (replacing) checkStillSeen(target);
    if (const DWORD error = renameTo(temporary_.get(), longPathForm(target), replacing)) {
      discard(temporary_);
      // The system refuses to replace an entry any handle holds open.
      if (replacing && error == ERROR_ACCESS_DENIED) {
        fail(FileCause::inUse, name_, "the file is in use by another program");
      }
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        fail(FileCause::exists, name_, "another program made a file of that name meanwhile");
      }
      failWith(error, name_);
    }
    output_ = std::make_unique<Win32Output>(temporary_.release(), name_);
    return *output_;
  }

 private:
  // The old entry is the one the checks saw: another program may have put
  // another file in its place meanwhile. One that is gone leaves nothing
  // to lose.
  void checkStillSeen(const std::wstring& target) {
    const Handle look = openToLook(target, false);
    if (!look.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return;
      discard(temporary_);
      failWith(error, name_);
    }
    const auto identity = identityOf(look.get());
    if (!identity) {
      const DWORD error = ::GetLastError();
      discard(temporary_);
      fail(causeOf(error), name_, "cannot tell what it is: " + systemMessage(error));
    }
    if (!seen_ || *identity != *seen_) {
      discard(temporary_);
      fail(FileCause::inUse, name_, "another program replaced the file meanwhile");
    }
  }

  const Win32FileSystem& files_;
  std::string name_;  // as typed, for the reports
  bool device_;
  NameLookup lookup_;
  std::optional<Win32FileSystem::Identity> seen_;  // the old entry, as checked
  Handle temporary_;                               // the new file until it is in place
  std::unique_ptr<Win32Output> output_;
};

}  // namespace

FileCause causeOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return FileCause::notFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
      return FileCause::noAccess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED:
      return FileCause::inUse;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return FileCause::badName;
    case ERROR_WRITE_PROTECT:
      return FileCause::readOnly;
    case noSuchDevice:
      return FileCause::isFolder;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileCause::exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return FileCause::noSpace;
    default:
      return FileCause::io;
  }
}

InputFile& Win32FileSystem::openInput(const std::string& name) {
  if (namesDevice(name)) fail(FileCause::noAccess, name, "the name is a device, not a file");
  const std::wstring wide = wideName(name);
  // The entry the name finds, and only when it finds exactly one.
  const NameLookup lookup = findEntries(wide);
  if (lookup.error != 0) {
    fail(causeOf(lookup.error), name,
         "cannot tell which file it is: " + systemMessage(lookup.error));
  }
  if (lookup.matches.size() > 1) {
    fail(FileCause::ambiguous, name,
         "several entries match the name apart from case: " + entryNames(lookup.matches));
  }
  if (lookup.namesDevice) fail(FileCause::noAccess, name, "the name is a device, not a file");
  // The entry found, else the name as a full path (or as typed, when it
  // cannot be one: opening it says why).
  const std::wstring path = longPathForm(!lookup.matches.empty()    ? lookup.matches.front().path
                                         : !lookup.fullPath.empty() ? lookup.fullPath
                                                                    : wide);
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      fail(FileCause::isFolder, name, "is a folder, not a file");
    }
    failWith(error, name);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    fail(FileCause::noAccess, name, "is a device, not a file");
  }
  const auto stamp = stampOf(file.get());
  if (!stamp) failWith(::GetLastError(), name);
  const auto identity = identityOf(file.get());
  if (!identity) failWith(::GetLastError(), name);
  inputs_.push_back(std::make_unique<Win32Input>(file.release(), *stamp, name));
  inputIdentities_.push_back(*identity);
  return *inputs_.back();
}

bool Win32FileSystem::lookup(const std::string& pattern) {
  // A device is no entry of a folder, whatever the system's lookup says.
  if (namesDevice(pattern)) return false;
  const std::wstring wide = wideName(pattern);
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (foundNothing(error)) return false;  // no match, no folder, no usable name
    fail(causeOf(error), pattern, "cannot tell what the name matches: " + systemMessage(error));
  }
  ::FindClose(search);
  return true;
}

Win32FileSystem::Identity Win32FileSystem::identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  // A file index is unique on its volume only.
  return Identity{
      info.dwVolumeSerialNumber,
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool Win32FileSystem::isOpenHere(const Identity& identity) const {
  return std::find(inputIdentities_.begin(), inputIdentities_.end(), identity) !=
         inputIdentities_.end();
}

OutputPlace& Win32FileSystem::findOutput(const std::string& name) {
  places_.push_back(std::make_unique<Win32Place>(*this, name));
  return *places_.back();
}

void Win32FileSystem::closeAll() {
  // Each place closes its output (with the closing Ctrl-Z) and removes a
  // temporary file that is not in place.
  places_.clear();
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::win32

namespace cmdwrap {

// The bytes of the temporary names, from the system's preferred random
// number generator.
void systemRandomBytes(std::span<unsigned char> bytes) {
  const LONG status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw FileFailure(FileCause::io,
                      std::string("the system's random source failed (status ") + code + ")");
  }
}

}  // namespace cmdwrap
