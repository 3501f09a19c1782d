#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "platform/file_errors.h"
#include "platform/win32/device_names.h"
#include "platform/win32/text.h"

namespace cmdwrap::win32 {
namespace {

constexpr char closingByte = '\x1a';

[[noreturn]] void fail(FileCause cause, const std::string& name, const std::string& why) {
  throw FileFailure(cause, name + ": " + why);
}

[[noreturn]] void failWith(unsigned long error, const std::string& name) {
  fail(causeOf(error), name, systemMessage(error));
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
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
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
  return Handle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr));
}

class Win32Input : public InputFile {
 public:
  Win32Input(HANDLE handle, std::uint64_t size, std::string name)
      : handle_(handle), size_(size), name_(std::move(name)) {}
  std::uint64_t size() const override { return size_; }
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

 private:
  Handle handle_;
  std::uint64_t size_;
  std::string name_;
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

// Interim (see win32_files.h): the steps of the place, composed from the
// delete and the create the program used before. To be replaced by a
// temporary file put in place with a replace-rename on its handle.
class Win32InterimPlace : public OutputPlace {
 public:
  Win32InterimPlace(Win32FileSystem& files, std::string name)
      : files_(files), name_(std::move(name)), exists_(files.lookup(name_)) {}
  bool exists() const override { return exists_; }
  void checkReplaceable() override {
    if (exists_) files_.remove(name_);
  }
  void createNew() override { output_ = &files_.create(name_); }
  OutputFile& replace() override {
    if (output_ == nullptr) fail(FileCause::io, name_, "the new file was not created");
    return *output_;
  }

 private:
  Win32FileSystem& files_;
  std::string name_;
  bool exists_;
  OutputFile* output_ = nullptr;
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
  Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      fail(FileCause::isFolder, name, "is a folder, not a file");
    }
    failWith(error, name);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    fail(FileCause::noAccess, name, "is a device, not a file");
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) failWith(::GetLastError(), name);
  const auto identity = identityOf(file.get());
  if (!identity) failWith(::GetLastError(), name);
  inputs_.push_back(std::make_unique<Win32Input>(file.release(),
                                                 static_cast<std::uint64_t>(size.QuadPart), name));
  inputIdentities_.push_back(*identity);
  return *inputs_.back();
}

bool Win32FileSystem::lookup(const std::string& pattern) {
  // A device is no entry of a folder, whatever the system's lookup says.
  if (namesDevice(pattern)) return false;
  const std::wstring wide = wideName(pattern);
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;  // no match, no folder, no usable name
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

void Win32FileSystem::remove(const std::string& name) {
  if (namesDevice(name)) fail(FileCause::isFolder, name, "the name is a device, not a file");
  const std::wstring wide = wideName(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) failWith(::GetLastError(), name);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    fail(FileCause::isFolder, name, "is a folder, not a file");
  // The entry itself and, for a link, what it leads to: any spelling of the
  // input file is the same file.
  for (const bool followLinks : {false, true}) {
    const Handle entry = openToLook(wide, followLinks);
    if (!entry.valid()) continue;
    if (::GetFileType(entry.get()) != FILE_TYPE_DISK) {
      fail(FileCause::isFolder, name, "is a device, not a file");
    }
    const auto identity = identityOf(entry.get());
    if (identity && isOpenHere(*identity)) {
      fail(FileCause::openHere, name, "is the input file, which is open");
    }
  }
  if (attributes & FILE_ATTRIBUTE_READONLY)
    fail(FileCause::readOnly, name, "the file is read-only");
  if (!::DeleteFileW(wide.c_str())) failWith(::GetLastError(), name);
}

OutputFile& Win32FileSystem::create(const std::string& name) {
  // "con.sbs" would open the console and the script would vanish there.
  if (namesDevice(name)) fail(FileCause::isFolder, name, "the name is a device, not a file");
  const std::wstring wide = wideName(name);
  Handle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS) fail(FileCause::exists, name, "the file already exists");
    failWith(error, name);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    fail(FileCause::isFolder, name, "is a device, not a file");
  }
  outputs_.push_back(std::make_unique<Win32Output>(file.release(), name));
  return *outputs_.back();
}

OutputPlace& Win32FileSystem::findOutput(const std::string& name) {
  places_.push_back(std::make_unique<Win32InterimPlace>(*this, name));
  return *places_.back();
}

void Win32FileSystem::closeAll() {
  for (const auto& output : outputs_) {
    try {
      output->close();
    } catch (const FileFailure&) {
      // Every ending closes the files; a failure here has no one to tell.
    }
  }
  outputs_.clear();
  places_.clear();
  inputs_.clear();
  inputIdentities_.clear();
}

}  // namespace cmdwrap::win32
