// The output's entry and the new file beside it on Windows: the system
// calls of the script file (script/script_file.h), each with the
// translation of its errors. The old output is first opened for deletion
// with no sharing, so that a handle any other program holds, whatever its
// sharing, shows it in use; the new file is made with CREATE_NEW, shared for
// reading only, and renamed over the old entry on its handle, which the
// system refuses while any handle to the old entry is open (attributes-only
// ones included). Nothing is ever deleted while another handle could keep
// it waiting to be deleted.
#pragma once

#include <optional>
#include <string>

#include "system/output_entry.h"
#include "system/win32/file_handles.h"
#include "system/win32/file_names.h"

namespace cmdwrap::win32 {

class Win32FileSystem;

class Win32Entry final : public OutputEntry {
 public:
  // Looks `name` (code page 932) up; `files` tells which files are open as
  // inputs.
  Win32Entry(const Win32FileSystem& files, std::string name);
  ~Win32Entry() override;
  Win32Entry(const Win32Entry&) = delete;
  Win32Entry& operator=(const Win32Entry&) = delete;

  bool exists() const override;
  EntryIdentity checkReplaceable() override;
  void checkCreatable() override;
  bool createExclusive(const std::string& temporaryName) override;
  void lockNew() override {}  // shared for reading only: nobody else can write it
  void keepAttributes() override;
  std::optional<EntryIdentity> identify() override;
  void renameOver(bool replacing, const std::function<void()>& lastCheck) override;
  void removeNew() override;
  std::optional<FileFailure> writeAt(std::uint64_t offset,
                                     std::span<const std::string_view> parts) override;
  std::optional<FileFailure> truncate(std::uint64_t size) override;
  std::optional<FileFailure> reserve(std::uint64_t bytes) override;
  std::optional<std::uint64_t> fileSizeLimit() override { return std::nullopt; }
  std::optional<FileFailure> close() override;
  void keepNew() override;
  void removeOld() override;
  void copyNewToEntry() override;
  void randomBytes(std::span<unsigned char> bytes) override;
  std::unique_ptr<LeftoverFolder> leftoverFolder() override;

 private:
  const Win32FileSystem& files_;
  std::string name_;  // as typed, for the reports
  bool device_;
  NameLookup lookup_;
  Handle newFile_;        // the new file, under its temporary name and then in place
  std::wstring newPath_;  // the new file's temporary name, while it has it
  bool kept_ = false;     // the new file, closed, stays on every ending
  std::string buffer_;    // the bytes of one write
};

}  // namespace cmdwrap::win32
