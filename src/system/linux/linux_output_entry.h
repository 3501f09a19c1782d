// The output's entry and the new file beside it on Linux: the system calls
// of the script file (script/script_file.h), each with the translation of
// its errors. The old file is looked at with lstat and, before it is
// replaced, held open with a flock lock so that no other cmdwrap takes it
// meanwhile; the new file is made with O_EXCL, locked as an output, and
// registered so that the signals that end the program remove it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "system/output_entry.h"

namespace cmdwrap::linux_system {

class LinuxFileSystem;

class LinuxEntry final : public OutputEntry {
 public:
  // Resolves `name` (code page 932); `files` tells which files are open
  // as inputs.
  LinuxEntry(const LinuxFileSystem& files, std::string name);
  ~LinuxEntry() override;
  LinuxEntry(const LinuxEntry&) = delete;
  LinuxEntry& operator=(const LinuxEntry&) = delete;

  bool exists() const override;
  EntryIdentity checkReplaceable() override;
  void checkCreatable() override;
  bool createExclusive(const std::string& temporaryName) override;
  void lockNew() override;
  void keepAttributes() override;
  std::optional<EntryIdentity> identify() override;
  void renameOver(bool replacing, const std::function<void()>& lastCheck) override;
  void removeNew() override;
  std::optional<FileFailure> writeAt(std::uint64_t offset,
                                     std::span<const std::string_view> parts) override;
  std::optional<FileFailure> truncate(std::uint64_t size) override;
  std::optional<FileFailure> reserve(std::uint64_t bytes) override;
  std::optional<std::uint64_t> fileSizeLimit() override;
  std::optional<FileFailure> close() override;
  void keepNew() override;
  void removeOld() override;
  void copyNewToEntry() override;
  void randomBytes(std::span<unsigned char> bytes) override;
  std::unique_ptr<LeftoverFolder> leftoverFolder() override;

 private:
  // Gives the open file `fd` the permission bits, owner and group of
  // `from`, as far as this user may (see keepAttributes).
  void giveAttributes(const struct stat& from, int fd);

  const LinuxFileSystem& files_;
  std::string name_;  // as given, for the reports
  std::string path_;  // the system path it resolved to
  std::string ambiguity_;
  bool found_ = false;
  struct stat entry_ {};  // what lstat found, when found_
  int lookupError_ = 0;
  int oldFd_ = -1;  // the old file, held with a flock lock until it is replaced
  std::string temporary_;
  int newFd_ = -1;
  bool kept_ = false;  // the new file stays on every ending
};

}  // namespace cmdwrap::linux_system
